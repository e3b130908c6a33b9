// A run's request to stop (Ctrl+C, a terminating signal), looked at between
// the steps of the work; the work then unwinds through kStopped and leaves
// nothing half made behind.
#ifndef TELVO_MAKE_STOP_FLAG_H
#define TELVO_MAKE_STOP_FLAG_H

#include <atomic>
#include <stdexcept>

namespace telvo::make {

struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("interrupted") {}
};

class StopFlag {
public:
    // A flag raised with `parent` as well as by itself.
    explicit StopFlag(const StopFlag* parent = nullptr) : parent_(parent) {}
    void Raise() { raised_.store(true); }
    bool Raised() const { return raised_.load() || (parent_ && parent_->Raised()); }
    // Throws Stopped once raised.
    void Check() const
    {
        if (Raised())
            throw Stopped();
    }

private:
    const StopFlag* parent_;
    std::atomic<bool> raised_{false};
};

}  // namespace telvo::make

#endif
