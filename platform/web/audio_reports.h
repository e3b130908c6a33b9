// Between the kit's Web Audio output (web_audio_output.cpp) and the rest of
// the web layer: the output's reports are taken whenever the message queue
// is looked at, and the output waits on the page's clock.
#ifndef TELVO_WEB_AUDIO_REPORTS_H
#define TELVO_WEB_AUDIO_REPORTS_H

namespace telvo::web {

// A sound device whose reports the message pump hands on.
class AudioReports {
public:
    virtual ~AudioReports() = default;
    virtual void TakeReports() = 0;
};
void WatchAudio(AudioReports* device);
void UnwatchAudio(AudioReports* device);
void TakeAudioReports();

// Milliseconds on the page's clock (performance.now).
double NowMsPrecise();

}  // namespace telvo::web

#endif
