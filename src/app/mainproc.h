#pragma once

#include <QRect>

namespace kovrin {

struct AppState;
struct HelpContext;

// The program's entry routine: 0 at the end of a normal run and after a
// refused second start (the process exit code is 0 in both cases).
int MAIN(int argc, char** argv);

// The start sequence up to the single-instance check: the platform's texts
// in the system's language, application state, language table, working
// folder, screen metrics, texts and start language, application font. Needs
// the application object.
void startUp();

// The screen metrics from the primary screen's available geometry: the
// client area of a full-screen window lies below a caption bar.
void measureScreen(const QRect& availableGeometry);
constexpr int kCaptionBarHeight = 23;  // Windows' caption at 96 dpi, style-independent

// What help reads of the program's state; startUp() hands help a function
// that builds it anew each time.
HelpContext helpContextOf(const AppState& a);

// The single-instance check: when another instance's main window answers,
// tells the user, hands over to it and returns true.
bool handOverToRunningInstance();

}  // namespace kovrin
