/*
 * Finds processes by their command line and reads their CPU time, context switches and memory from
 * the text files under /proc. Read and Mappings take their figures anew on each call, so the
 * counters of two samples can be subtracted to get the use in between. One sample is put together
 * from several files read one after another, so its figures do not belong to a single instant.
 */
#include "bench/UnixProcess.h"
#include "base/ScopedFindHandle.h"
#include "tests/support/UnixProcFile.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

// The number after "name:" in a status text, 0 when missing.
unsigned long long StatusValue(const std::string& status, const char* name)
{
    // The line break ties the name to the start of a line: without it "voluntary_ctxt_switches"
    // would also be found inside "nonvoluntary_ctxt_switches". The text gets one in front so that
    // its first line can match.
    const std::string key = std::string("\n") + name + ":";
    const size_t at = ("\n" + status).find(key);
    if (at == std::string::npos) return 0;
    // The position counts the added line break, hence the - 1; strtoull skips the blanks after the
    // colon and stops at the unit.
    return strtoull(status.c_str() + at + key.size() - 1, nullptr, 10);
}

std::string Dir(int pid)
{
    return "Z:\\proc\\" + std::to_string(pid);
}

} // namespace

int CUnixProcess::FindProgram(const std::string& fileName)
{
    return NewestProcessOfPrefix(
        [&](const std::string& cmdline) { return cmdline.find(fileName) != std::string::npos; });
}

int CUnixProcess::FindServer()
{
    return NewestProcessOfPrefix([](const std::string& cmdline) {
        // Arguments in a cmdline end with a zero byte, so this is the first one alone, the
        // program's path.
        const std::string first = cmdline.substr(0, cmdline.find('\0'));
        const size_t slash = first.rfind('/');
        // "wineserver", or "wineserver64" where the distribution installs it so.
        return first.compare(slash == std::string::npos ? 0 : slash + 1, 10, "wineserver") == 0;
    });
}

bool CUnixProcess::Read(Sample& s) const
{
    s = Sample();
    if (m_pid == 0) return false;
    const std::vector<std::string> f = StatFields(ReadSmallFile(Dir(m_pid) + "\\stat"));
    if (f.size() < 13) return false;
    // utime and stime are fields 14 and 15 of stat; they lie at 11 and 12 because the list begins
    // with field 3.
    s.cpuTicks = strtoull(f[11].c_str(), nullptr, 10) + strtoull(f[12].c_str(), nullptr, 10);
    const std::string status = ReadSmallFile(Dir(m_pid) + "\\status");
    s.rssKiB = StatusValue(status, "VmRSS");
    s.anonKiB = StatusValue(status, "RssAnon");
    s.fileKiB = StatusValue(status, "RssFile");
    s.shmemKiB = StatusValue(status, "RssShmem");
    WIN32_FIND_DATAA fd{};
    CScopedFindHandle find(FindFirstFileA((Dir(m_pid) + "\\task\\*").c_str(), &fd));
    // Without a task listing the sample still counts, with threads and switches at 0.
    if (!find.IsValid()) return true;
    do {
        // Thread folders are named by number; this passes over "." and "..".
        if (fd.cFileName[0] < '0' || fd.cFileName[0] > '9') continue;
        const std::string task = ReadSmallFile(Dir(m_pid) + "\\task\\" + fd.cFileName + "\\status");
        s.switches += StatusValue(task, "voluntary_ctxt_switches") + StatusValue(task, "nonvoluntary_ctxt_switches");
        ++s.threads;
    } while (FindNextFileA(find, &fd));
    return true;
}

std::vector<CUnixProcess::MappingGroup> CUnixProcess::Mappings(bool anonymousByRegion) const
{
    std::map<std::string, MappingGroup> groups;
    const std::string smaps = ReadSmallFile(Dir(m_pid) + "\\smaps");
    std::string current;
    for (size_t p = 0; p < smaps.size();) {
        size_t e = smaps.find('\n', p);
        if (e == std::string::npos) e = smaps.size();
        const std::string line = smaps.substr(p, e - p);
        p = e + 1;
        const size_t colon = line.find(':');
        // A header has the '-' of its address range before any colon, such as the one in a device
        // number 08:01; a line like "Rss: 4 kB" has no '-' before its colon.
        const bool header = colon == std::string::npos || line.find('-') < colon;
        if (header) {
            // "start-end perms offset dev inode   path": the sixth field, if any.
            size_t q = 0;
            for (int field = 0; field < 5 && q != std::string::npos; ++field) {
                q = line.find(' ', q);
                if (q != std::string::npos) q = line.find_first_not_of(' ', q);
            }
            std::string path = q == std::string::npos ? std::string() : line.substr(q);
            const size_t slash = path.rfind('/');
            // Files are grouped by name without the folder; names such as "[heap]" stay whole.
            if (!path.empty() && path[0] == '/') path = path.substr(slash + 1);
            current = !path.empty()       ? path
                      : anonymousByRegion ? "anonymous " + line.substr(0, line.find(' '))
                                          : std::string("anonymous");
            groups[current].name = current;
            continue;
        }
        const std::string key = line.substr(0, colon);
        const unsigned long long kib = strtoull(line.c_str() + colon + 1, nullptr, 10);
        if (key == "Rss")
            groups[current].rssKiB += kib;
        else if (key == "Private_Clean" || key == "Private_Dirty")
            groups[current].privateKiB += kib;
    }
    std::vector<MappingGroup> out;
    // Groups with no page in memory are left out.
    for (const auto& g : groups)
        if (g.second.rssKiB != 0) out.push_back(g.second);
    std::sort(out.begin(), out.end(), [](const MappingGroup& a, const MappingGroup& b) { return a.rssKiB > b.rssKiB; });
    return out;
}
