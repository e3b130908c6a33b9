// The page's state, the sound devices whose reports the message pump hands
// on, and the clocks.
#include "web_layer.h"

#include <algorithm>
#include <vector>

extern "C" double telvo_page_now(void);

namespace telvo::web {
namespace {

std::vector<AudioReports*>& AudioDevices()
{
    static std::vector<AudioReports*> devices;
    return devices;
}

}  // namespace

PageState& Page()
{
    static PageState state;
    return state;
}

void WatchAudio(AudioReports* device) { AudioDevices().push_back(device); }

void UnwatchAudio(AudioReports* device)
{
    auto& devices = AudioDevices();
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
}

void TakeAudioReports()
{
    // A report may close a device (the kit frees its stream): walk a copy.
    std::vector<AudioReports*> devices = AudioDevices();
    for (AudioReports* d : devices)
        if (std::find(AudioDevices().begin(), AudioDevices().end(), d) != AudioDevices().end())
            d->TakeReports();
}

double NowMsPrecise() { return telvo_page_now(); }

}  // namespace telvo::web

// Milliseconds since the page was opened, in whole ones.
uint64_t telvo::winapi::native::NowMs() { return static_cast<uint64_t>(telvo_page_now()); }
