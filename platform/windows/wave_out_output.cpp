// The system's waveform-audio output (waveOut) behind the kit's output
// interface. Buffers are prepared and written in order; the device signals
// an event whenever it has finished one, and a reporter thread of the
// output's own hands the finished buffers back in that order. The device's
// own callback thread is not used for this: the kit's handler takes a lock,
// and a waveOut callback may call almost nothing.
#include "sound_stats.h"
#include "wave_output.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>

#include <deque>
#include <mutex>
#include <thread>

namespace telvo::sound {
namespace {

class WaveOutOutput final : public WaveOutput {
public:
    ~WaveOutOutput() override { Close(); }

    bool Open(const PcmFormat& format, DoneHandler done) override
    {
        Close();
        WAVEFORMATEX wave{};
        wave.wFormatTag = WAVE_FORMAT_PCM;
        wave.nChannels = WORD(format.channels);
        wave.nSamplesPerSec = DWORD(format.rate);
        wave.wBitsPerSample = 16;
        wave.nBlockAlign = WORD(format.BytesPerFrame());
        wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
        wave.cbSize = 0;

        event_ = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
        if (event_ == nullptr)
            return false;
        HWAVEOUT device = nullptr;
        if (::waveOutOpen(&device, WAVE_MAPPER, &wave, DWORD_PTR(event_), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
            ::CloseHandle(event_);
            event_ = nullptr;
            return false;
        }
        device_ = device;
        done_ = std::move(done);
        stopping_ = false;
        reporter_ = std::thread([this] { Report(); });
        return true;
    }

    void Write(const WaveBuffer& buffer) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (device_ == nullptr)
            return;
        pending_.push_back(Pending{buffer, WAVEHDR{}, false});
        Pending& entry = pending_.back();
        entry.header.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(buffer.data));
        entry.header.dwBufferLength = DWORD(buffer.bytes);
        if (::waveOutPrepareHeader(device_, &entry.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            entry.refused = true;
        } else if (::waveOutWrite(device_, &entry.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            ::waveOutUnprepareHeader(device_, &entry.header, sizeof(WAVEHDR));
            entry.refused = true;
        }
        // A buffer the device refused is handed back in its turn like a
        // played one, so the kit does not wait for it.
        if (entry.refused)
            ::SetEvent(event_);
    }

    void Close() override
    {
        if (reporter_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stopping_ = true;
            }
            ::SetEvent(event_);
            reporter_.join();
        }
        if (device_ != nullptr) {
            // Returns every buffer still queued, marked done.
            ::waveOutReset(device_);
            for (Pending& entry : pending_) {
                if (!entry.refused)
                    ::waveOutUnprepareHeader(device_, &entry.header, sizeof(WAVEHDR));
            }
            ::waveOutClose(device_);
            device_ = nullptr;
        }
        pending_.clear();
        if (event_ != nullptr) {
            ::CloseHandle(event_);
            event_ = nullptr;
        }
        done_ = nullptr;
    }

private:
    struct Pending {
        WaveBuffer buffer;
        WAVEHDR header;  // the device's, at a fixed address until returned
        bool refused;
    };

    // The device finishes buffers in the order they were written, so only
    // the oldest can be next.
    void Report()
    {
        for (;;) {
            ::WaitForSingleObject(event_, INFINITE);
            for (;;) {
                WaveBuffer finished;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (stopping_)
                        return;
                    if (pending_.empty())
                        break;
                    Pending& front = pending_.front();
                    if (!front.refused) {
                        if (!(static_cast<volatile DWORD&>(front.header.dwFlags) & WHDR_DONE))
                            break;
                        ::waveOutUnprepareHeader(device_, &front.header, sizeof(WAVEHDR));
                    }
                    finished = front.buffer;
                    pending_.pop_front();
                }
                // Outside our lock: the handler takes the kit's own.
                if (done_)
                    done_(finished);
            }
        }
    }

    HWAVEOUT device_ = nullptr;
    HANDLE event_ = nullptr;
    DoneHandler done_;
    std::mutex mutex_;
    // A deque keeps each header where it is while others come and go.
    std::deque<Pending> pending_;
    bool stopping_ = false;
    std::thread reporter_;
};

class WaveOutAudioSystem final : public AudioSystem {
public:
    // The waveform-audio services are part of the system; whether a device
    // is there is the capability query's question.
    bool Start() override { return true; }

    bool QueryOutputCaps() override
    {
        WAVEOUTCAPSA caps;
        return ::waveOutGetDevCapsA(0, &caps, sizeof(caps)) == MMSYSERR_NOERROR;
    }

    std::unique_ptr<WaveOutput> NewOutput() override { return std::make_unique<WaveOutOutput>(); }

    void Stop() override {}

    void StreamFreed(const StreamReport& report) override { WriteSoundStats(report); }
};

}  // namespace

std::unique_ptr<AudioSystem> NewPlatformAudioSystem() { return std::make_unique<WaveOutAudioSystem>(); }

}  // namespace telvo::sound
