#pragma once

#include <QByteArray>
#include <optional>

namespace kovrin {

// A tone on the default audio output, returning once it has been played. The
// duration counts in units of 2100 samples (1/21 s); the volume is taken as a
// signed 8-bit number. Without a frequency (or with NaN or an infinity) and
// without an audio device it does nothing.
void SOUND(std::optional<double> frequency, double duration = 1, int volume = 127,
           bool fade = true);
// The samples of that tone: 8 bits unsigned, 44,100 a second, around 127.
QByteArray toneSamples(double frequency, double duration, int volume, bool fade);
// Plays 8-bit unsigned mono samples at 44,100 a second on the default output
// and waits until they are played; false when no device could be opened.
bool playSamples(const QByteArray& samples);

}  // namespace kovrin
