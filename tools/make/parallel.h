// Running the same job over many items on a few threads.
#ifndef TELVO_MAKE_PARALLEL_H
#define TELVO_MAKE_PARALLEL_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace telvo::make {

// Calls job(i) for every i below count, on up to `workers` threads, and
// returns when all are done; `tick` runs on the calling thread now and then
// with the number done so far. The first exception a job throws is thrown
// here once the others have stopped taking items.
inline void ParallelFor(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job,
                        const std::function<void(std::size_t)>& tick = {})
{
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::atomic_flag errorTaken = ATOMIC_FLAG_INIT;
    auto work = [&] {
        for (;;) {
            std::size_t i = next.fetch_add(1);
            if (i >= count || failed.load())
                return;
            try {
                job(i);
            } catch (...) {
                if (!errorTaken.test_and_set())
                    error = std::current_exception();
                failed.store(true);
            }
            done.fetch_add(1);
        }
    };
    workers = std::max(1u, std::min<unsigned>(workers, unsigned(std::max<std::size_t>(count, 1))));
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers; ++w)
        threads.emplace_back(work);
    if (tick) {
        // The calling thread reports; the others work.
        threads.emplace_back(work);
        while (done.load() < count && !failed.load()) {
            tick(done.load());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    } else {
        work();
    }
    for (auto& t : threads)
        t.join();
    if (error)
        std::rethrow_exception(error);
    if (tick)
        tick(done.load());
}

}  // namespace telvo::make

#endif
