/*
 * Puts a recording device under the kit: the installed factory makes a CaptureSystem, which hands
 * out CaptureOutputs, and all of them share one Capture, which a test can still read after the kit
 * has destroyed them. Write adds a buffer both to the lasting record and to the output's own
 * queue. The player thread takes it from the queue, calls the done handler and then stamps the
 * record. One mutex in Capture guards the record, the queue and the credits, and one condition
 * variable wakes both the player and waiting tests.
 */
#include "capture_output.h"

#include <thread>

namespace soundtest {

class CaptureOutput final : public telvo::sound::WaveOutput {
public:
    explicit CaptureOutput(std::shared_ptr<Capture> capture) : capture_(std::move(capture)) {}
    // The player thread must be joined before the members go, since destroying a joinable
    // std::thread ends the program.
    ~CaptureOutput() override { Close(); }

    bool Open(const telvo::sound::PcmFormat& format, DoneHandler done) override
    {
        Capture& c = *capture_;
        {
            std::lock_guard<std::mutex> lock(c.mutex_);
            // Recorded before the refusal, so Opens() lists refused attempts too. A refused output
            // has no player thread, and its Close returns at once without being counted.
            c.opens_.push_back(format);
            if (c.refuseOpen)
                return false;
            c.open_ = true;
            // Buffers dropped by an earlier Close stay in the record without a done time. With 5
            // written and 3 played before, the index moves from 3 to 5, so the next stamp goes to
            // the first new buffer.
            c.nextToPlay_ = c.buffers_.size();
        }
        format_ = format;
        done_ = std::move(done);
        // Cleared for an output that is opened again after Close. This, the format and the handler
        // are set before the thread starts, because the player reads them from then on.
        stop_ = false;
        player_ = std::thread([this] { Play(); });
        return true;
    }

    void Write(const telvo::sound::WaveBuffer& buffer) override
    {
        Capture& c = *capture_;
        std::lock_guard<std::mutex> lock(c.mutex_);
        CapturedBuffer record;
        // The record keeps its own copy of the sound, while the queue entry below still points to
        // the caller's memory.
        record.pcm.assign(buffer.data, buffer.data + buffer.bytes);
        record.written = Clock::now();
        // The device's own queue: a buffer leaves it when played, before the
        // kit is told, so a buffer written from the done handler does not
        // find the one just played still counted.
        record.queuedBefore = int(pending_.size());
        // Counts the new buffer as well: written while 2 are queued, it makes the maximum at least
        // 3.
        c.maxQueued_ = std::max(c.maxQueued_, record.queuedBefore + 1);
        c.buffers_.push_back(std::move(record));
        pending_.push_back(buffer);
        c.changed_.notify_all();
    }

    void Close() override
    {
        Capture& c = *capture_;
        {
            std::lock_guard<std::mutex> lock(c.mutex_);
            // A joinable player marks an open output. Closing twice, or without a successful Open,
            // changes nothing and is not counted.
            if (!player_.joinable())
                return;
            stop_ = true;
            c.changed_.notify_all();
        }
        // Joined with the mutex released, as the player needs it to wake and see stop_. Close must
        // not be called from the done handler, where the thread would be joining itself.
        player_.join();
        std::lock_guard<std::mutex> lock(c.mutex_);
        // Includes a buffer cut off midway in Timed playback, which is still at the front of the
        // queue.
        c.droppedAtClose_ += int(pending_.size());
        pending_.clear();
        c.open_ = false;
        ++c.closes_;
        c.lastClose_ = Clock::now();
        c.changed_.notify_all();
    }

private:
    void Play()
    {
        Capture& c = *capture_;
        std::unique_lock<std::mutex> lock(c.mutex_);
        for (;;) {
            // Manual playback needs both a buffer and a credit. Credits given before anything is
            // written are kept, so Release(2) lets the next two buffers through.
            c.changed_.wait(lock, [&] {
                return stop_ || (!pending_.empty() && (c.playback_ != Capture::Playback::Manual || c.credits_ > 0));
            });
            // Stopping goes before buffers still queued: they are left for Close to count as
            // dropped.
            if (stop_)
                return;
            if (c.playback_ == Capture::Playback::Manual)
                --c.credits_;
            // Only copied here. The buffer stays queued while it plays, so a Write in the meantime
            // still counts it.
            telvo::sound::WaveBuffer buffer = pending_.front();
            if (c.playback_ == Capture::Playback::Timed) {
                // For example, 17640 bytes at 176400 bytes per second and speed 10 take 0.01 s.
                auto length = std::chrono::duration<double>(double(buffer.bytes) / format_.BytesPerSecond() / c.speed_);
                // Close stops playback midway, as a device would.
                if (c.changed_.wait_for(lock, length, [&] { return stop_; }))
                    return;
            }
            pending_.erase(pending_.begin());
            Clock::time_point played = Clock::now();
            // The handler may write the next buffer, and Write takes this same mutex, which cannot
            // be locked twice by one thread.
            lock.unlock();
            done_(buffer);
            // If Close asked to stop during the handler, this buffer is still stamped before the
            // loop sees it, so it counts as played and not as dropped.
            lock.lock();
            // Counted only once the kit has heard of it: whoever sees the
            // count sees the kit's state after the buffer.
            c.buffers_[c.nextToPlay_++].done = played;
            c.changed_.notify_all();
        }
    }

    std::shared_ptr<Capture> capture_;
    telvo::sound::PcmFormat format_;
    DoneHandler done_;
    std::vector<telvo::sound::WaveBuffer> pending_;
    bool stop_ = false;
    std::thread player_;
};

class CaptureSystem final : public telvo::sound::AudioSystem {
public:
    explicit CaptureSystem(std::shared_ptr<Capture> capture) : capture_(std::move(capture)) {}

    bool Start() override
    {
        std::lock_guard<std::mutex> lock(capture_->mutex_);
        capture_->started_ = !capture_->failStart;
        return capture_->started_;
    }
    bool QueryOutputCaps() override { return !capture_->failCaps; }
    std::unique_ptr<telvo::sound::WaveOutput> NewOutput() override { return std::make_unique<CaptureOutput>(capture_); }
    void Stop() override
    {
        std::lock_guard<std::mutex> lock(capture_->mutex_);
        capture_->started_ = false;
    }
    void StreamFreed(const telvo::sound::StreamReport& report) override
    {
        std::lock_guard<std::mutex> lock(capture_->mutex_);
        capture_->reports_.push_back(report);
    }

private:
    std::shared_ptr<Capture> capture_;
};

void Capture::Install(const std::shared_ptr<Capture>& capture)
{
    // The factory holds a share of the capture, which keeps it alive until another factory is set.
    telvo::sound::SetAudioSystemFactory([capture] { return std::make_unique<CaptureSystem>(capture); });
}

void Capture::Uninstall() { telvo::sound::SetAudioSystemFactory(nullptr); }

void Capture::Release(int n)
{
    std::lock_guard<std::mutex> lock(mutex_);
    credits_ += n;
    changed_.notify_all();
}

bool Capture::WaitForWritten(std::size_t n, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return buffers_.size() >= n; });
}

bool Capture::WaitForOutstanding(int n, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The count has to be exactly n, not at most n. Buffers dropped at a Close stay outstanding
    // until the next Open moves the index past them.
    return changed_.wait_for(lock, timeout, [&] { return int(buffers_.size() - nextToPlay_) == n; });
}

std::vector<CapturedBuffer> Capture::Buffers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return buffers_;
}

std::vector<telvo::sound::PcmFormat> Capture::Opens() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_;
}

std::vector<std::uint8_t> Capture::Pcm() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint8_t> all;
    // Takes the buffers as written, including any that were dropped or have not been played yet.
    for (const CapturedBuffer& b : buffers_)
        all.insert(all.end(), b.pcm.begin(), b.pcm.end());
    return all;
}

std::size_t Capture::Written() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return buffers_.size();
}

int Capture::Outstanding() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int(buffers_.size() - nextToPlay_);
}

int Capture::MaxQueued() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return maxQueued_;
}

int Capture::Closes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return closes_;
}

Clock::time_point Capture::LastClose() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastClose_;
}

std::vector<telvo::sound::StreamReport> Capture::Reports() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
}

int Capture::DroppedAtClose() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return droppedAtClose_;
}

bool Capture::Started() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

bool Capture::OutputOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

}  // namespace soundtest
