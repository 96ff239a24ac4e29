#pragma once
// The connect figures of the whole program: the Connect click to the settings page filled,
// taken on the screen (CConnectOnScreen) and as the controls hold it (CConnectView) in
// alternate connects, against the simulated controller alone on a line paced at 9600 baud,
// beside the line's own times (the simulator's records); the paint floor of the page; and the
// program's own trace of applying a connection.
#include <string>
#include <vector>

#include "sim/SimulatorPort.h"
#include "tests/soak/SoakDriver.h"

class CConnectOnScreen;
class CConnectView;

class CConnectBench {
public:
    // The driver's program runs and is not connected; the simulator answers on its only port.
    CConnectBench(CSimulatorPort& sim, CSoakDriver& driver) : m_sim(sim), m_driver(driver) {}

    // connects of each kind, alternately; paintFloors measurements of the floor first (none
    // with 0). Prints every connect and the figures with their aims.
    bool Run(int connects, int paintFloors);
    // n connects of a program of its own started with /debug; prints the trace lines of its
    // main form and settings page, each with its time after the settings reply.
    bool ApplyTraces(int n);
    // The median of the on-screen connects of the last Run.
    double ScreenMedian() const { return m_screenMedianMs; }

private:
    // What the line showed of one connect, in milliseconds after the click.
    struct LineTimes {
        double identityRequest = -1, settingsRequest = -1, statusRequest = -1; // complete on the line
        double settingsReply = -1;                                             // its last byte left the simulator
        double statusReply = -1; // the status reply's last byte left the simulator
    };
    // One connect followed by the controls' state, in milliseconds after the click.
    struct ConnectSample {
        LineTimes line;
        double applied = -1; // the pages enabled and the window answering
        double usable = -1;  // everything shown, as the controls hold it (CConnectView::PagesShow)
        double busy = 0;     // the window's thread busy from the settings reply on
        double longest = 0;  // its longest stretch
    };
    // One connect followed on the screen, in milliseconds after the click.
    struct ScreenSample {
        LineTimes line;
        double settings = -1; // every control that shows a setting drawn with it
        double lamps = -1;    // the lamps in the status's colours
        double both = -1;     // the two at once: the connect's on-screen end
        double page = -1;     // every child of the page as at rest
        double copyMs = 0;    // one copy of the page from the screen (the poll's resolution)
    };

    LineTimes ReadLine(double simToBench, double click) const;
    bool MeasureConnect(const CConnectView& view, ConnectSample& s);
    bool MeasureOnScreen(const CConnectView& view, const CConnectOnScreen& screen, ScreenSample& s);
    bool PaintFloor(const CConnectOnScreen& screen, const CConnectView& view, int count);
    void PrintFigures(const std::vector<ConnectSample>& samples, const std::vector<ScreenSample>& screens);

    CSimulatorPort& m_sim;
    CSoakDriver& m_driver;
    CControllerModel::Block m_settings{}; // what the simulator answers while connecting
    double m_floorMs = 0;                 // the paint floor on the screen, median
    double m_screenMedianMs = -1;
};
