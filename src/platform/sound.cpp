#include "platform/sound.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(Q_OS_WIN)
#include <windows.h>
// windows.h first: mmsystem.h needs its types.
#include <mmsystem.h>
#elif defined(Q_OS_LINUX)
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#endif

namespace kovrin {

namespace {

constexpr int kRate = 44100;
constexpr int kSamplesPerUnit = 2100;

#if defined(Q_OS_LINUX)

// The sound library is loaded when a tone is first played, so that the
// program starts on a system without it.
struct Alsa {
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_nonblock) nonblock = nullptr;
  decltype(&snd_pcm_set_params) setParams = nullptr;
  decltype(&snd_pcm_writei) writei = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_pcm_drain) drain = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
  bool ok = false;
};

// A machine without sound is the normal case; the library would tell each
// failed open on the console.
void quiet(const char*, int, const char*, int, const char*, ...) {}

template <typename F>
bool resolve(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  return fn != nullptr;
}

const Alsa& alsa() {
  static const Alsa a = [] {
    Alsa r;
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return r;
    decltype(&snd_lib_error_set_handler) setHandler = nullptr;
    if (resolve(lib, "snd_lib_error_set_handler", setHandler)) setHandler(quiet);
    r.ok = resolve(lib, "snd_pcm_open", r.open) && resolve(lib, "snd_pcm_nonblock", r.nonblock) &&
           resolve(lib, "snd_pcm_set_params", r.setParams) &&
           resolve(lib, "snd_pcm_writei", r.writei) && resolve(lib, "snd_pcm_recover", r.recover) &&
           resolve(lib, "snd_pcm_drain", r.drain) && resolve(lib, "snd_pcm_close", r.close);
    return r;  // the library stays loaded for the program's life
  }();
  return a;
}

#endif

}  // namespace

QByteArray toneSamples(double frequency, double duration, int volume, bool fade) {
  const double total = duration * kSamplesPerUnit;
  // Not a number, nothing, or more than one buffer can hold: no tone.
  if (!std::isfinite(frequency) || !(total >= 1) ||
      total > double(std::numeric_limits<qint32>::max()))
    return QByteArray();
  const qsizetype n = qsizetype(total);
  const int peak = qint8(volume);
  const double step = 2 * frequency * 3.14159 / kRate;

  QByteArray out(n, Qt::Uninitialized);
  int amplitude = fade ? 0 : peak;
  bool falling = false;
  for (qsizetype i = 0; i < n; ++i) {
    // Truncated toward zero. Only a volume of -128 reaches below 0; it stays
    // at 0 rather than wrapping round to a click at 255.
    const int sample = int(127 + amplitude * std::cos(double(i) * step));
    out[i] = char(quint8(std::clamp(sample, 0, 255)));
    if (!fade) continue;
    const qsizetype left = n - i - 1;
    if (!falling && left < amplitude) falling = true;
    if (falling)
      amplitude = std::max(0, amplitude - 2);
    else if (amplitude < peak)
      ++amplitude;
  }
  return out;
}

namespace {

// The default output, opened for 8-bit unsigned mono at 44,100 samples a
// second; closed when it goes.
class Output {
 public:
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
#if defined(Q_OS_WIN)
  Output() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 8;
    format.nBlockAlign = 1;
    format.nAvgBytesPerSec = kRate;
    if (waveOutOpen(&m_out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
      m_out = nullptr;
  }
  ~Output() {
    if (m_out) waveOutClose(m_out);
  }
  bool isOpen() const {
    return m_out != nullptr;
  }
  void play(const QByteArray& samples) {
    if (!m_out || samples.isEmpty()) return;
    WAVEHDR header{};
    header.lpData = const_cast<LPSTR>(samples.constData());
    header.dwBufferLength = DWORD(samples.size());
    if (waveOutPrepareHeader(m_out, &header, sizeof header) != MMSYSERR_NOERROR) return;
    if (waveOutWrite(m_out, &header, sizeof header) == MMSYSERR_NOERROR) {
      // The driver sets the flag from its own thread.
      while (!(static_cast<volatile DWORD&>(header.dwFlags) & WHDR_DONE)) Sleep(1);
    }
    waveOutUnprepareHeader(m_out, &header, sizeof header);
  }

 private:
  HWAVEOUT m_out = nullptr;
#elif defined(Q_OS_LINUX)
  Output() : m_alsa(alsa()) {
    if (!m_alsa.ok) return;
    // Opened without waiting, so that a device in use by another program
    // does not hold the caller; then written to with waiting.
    if (m_alsa.open(&m_pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      m_pcm = nullptr;
      return;
    }
    if (m_alsa.nonblock(m_pcm, 0) < 0 ||
        m_alsa.setParams(m_pcm, SND_PCM_FORMAT_U8, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                         500000) < 0) {
      m_alsa.close(m_pcm);
      m_pcm = nullptr;
    }
  }
  ~Output() {
    if (m_pcm) m_alsa.close(m_pcm);
  }
  bool isOpen() const {
    return m_pcm != nullptr;
  }
  void play(const QByteArray& samples) {
    if (!m_pcm || samples.isEmpty()) return;
    const char* p = samples.constData();
    auto left = snd_pcm_uframes_t(samples.size());
    while (left > 0) {
      const snd_pcm_sframes_t written = m_alsa.writei(m_pcm, p, left);
      if (written < 0) {
        // An underrun or a suspended device is taken up again; anything
        // else ends the tone.
        if (m_alsa.recover(m_pcm, int(written), 1) < 0) break;
        continue;
      }
      p += written;
      left -= snd_pcm_uframes_t(written);
    }
    m_alsa.drain(m_pcm);  // returns once the device has played it all
  }

 private:
  const Alsa& m_alsa;
  snd_pcm_t* m_pcm = nullptr;
#else
  Output() = default;
  bool isOpen() const {
    return false;
  }
  void play(const QByteArray&) {}
#endif
};

}  // namespace

bool playSamples(const QByteArray& samples) {
  Output out;
  if (!out.isOpen()) return false;
  out.play(samples);
  return true;
}

void SOUND(std::optional<double> frequency, double duration, int volume, bool fade) {
  if (!frequency || !std::isfinite(*frequency)) return;
  Output out;
  if (!out.isOpen()) return;
  out.play(toneSamples(*frequency, duration, volume, fade));
}

}  // namespace kovrin
