#pragma once
// A Unix process of this Wine prefix as the Linux kernel counts it, read through Wine's Z:
// drive (/proc): the Wine process that runs a Windows program, or the prefix's wineserver.
// Under Wine the work a program makes the machine do lies partly in the server (every window,
// message and wait request goes there), so an idle figure adds both.
#include <cstdint>
#include <string>
#include <vector>

class CUnixProcess {
public:
    struct Sample {
        unsigned long long cpuTicks = 0; // utime + stime, clock ticks of 10 ms
        unsigned long long switches = 0; // voluntary and involuntary, summed over its threads
        unsigned threads = 0;
        unsigned long long rssKiB = 0, anonKiB = 0, fileKiB = 0, shmemKiB = 0;
    };
    // The resident memory of the process by mapping, largest first.
    struct MappingGroup {
        std::string name; // file name, or "[heap]", "anonymous", ...
        unsigned long long rssKiB = 0;
        unsigned long long privateKiB = 0;
    };

    // The newest process of this prefix (WINEPREFIX of the environment) whose command line
    // holds the file name; 0 when there is none.
    static int FindProgram(const std::string& fileName);
    // The wineserver of this prefix; 0 when there is none.
    static int FindServer();

    explicit CUnixProcess(int pid = 0) : m_pid(pid) {}
    int Pid() const { return m_pid; }
    bool Read(Sample& s) const;
    // With anonymousByRegion each anonymous mapping is a group of its own, named by its
    // address range ("anonymous 7f00-7f80"), so that the private memory can be told apart.
    std::vector<MappingGroup> Mappings(bool anonymousByRegion = false) const;

private:
    int m_pid;
};
