/*
 * Runs queued jobs on one worker thread and recycles a fixed set of picture buffers. Queue hands a
 * job over under the mutex; Work takes it out, runs it unlocked and passes it to done_, also after
 * a failure, so that a job's buffer can be returned. PicturePool has its own lock, and Take blocks
 * until Give brings a buffer back.
 */
#include "encoder_thread.h"

#include <algorithm>

namespace telvo::record {

EncoderThread::EncoderThread(Run run, Done done) : run_(std::move(run)), done_(std::move(done))
{
    worker_ = std::thread([this] { Work(); });
}

void EncoderThread::Queue(EncodeJob job)
{
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    wake_.notify_one();
}

void EncoderThread::Finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
    }
    // After the first Finish the thread is no longer joinable, so the destructor may call this
    // again.
    if (worker_.joinable())
        worker_.join();
}

void EncoderThread::Abandon()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        abandon_ = true;
    }
    Finish();
}

bool EncoderThread::Failed(std::string* error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty error_ stands for "no failure", so a failing run_ has to give a reason.
    if (error_.empty())
        return false;
    *error = error_;
    return true;
}

void EncoderThread::Work()
{
    for (;;) {
        EncodeJob job;
        bool failed;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return !jobs_.empty() || stopping_ || abandon_; });
            // Stopping alone ends the loop only once the queue is empty; abandoning ends it with
            // jobs left, and those do not reach done_.
            if (abandon_ || jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            failed = !error_.empty();
        }
        std::string error;
        if (!failed && !run_(job, &error)) {
            std::lock_guard<std::mutex> lock(mutex_);
            error_ = error;
        }
        done_(job);
    }
}

namespace {
constexpr std::size_t kPictureMemory = std::size_t(128) << 20;
constexpr std::size_t kFewestPictures = 4;
constexpr std::size_t kMostPictures = 32;
}  // namespace

PicturePool::PicturePool(std::size_t pictureBytes, std::size_t memory)
{
    if (pictureBytes == 0)
        return;
    // A 1920x1080 picture of 8,294,400 bytes gives 16 buffers from 128 MiB. The lower bound
    // outranks the budget: larger pictures still get 4.
    std::size_t count = std::clamp((memory ? memory : kPictureMemory) / pictureBytes, kFewestPictures, kMostPictures);
    for (std::size_t i = 0; i < count; ++i)
        free_.emplace_back(pictureBytes);
}

std::vector<std::uint8_t> PicturePool::Take()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (free_.empty()) {
        auto start = std::chrono::steady_clock::now();
        freed_.wait(lock, [&] { return !free_.empty(); });
        waited_ += std::chrono::steady_clock::now() - start;
    }
    std::vector<std::uint8_t> buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
}

void PicturePool::Give(std::vector<std::uint8_t> buffer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(buffer));
    freed_.notify_one();
}

double PicturePool::WaitedSeconds()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::chrono::duration<double>(waited_).count();
}

}  // namespace telvo::record
