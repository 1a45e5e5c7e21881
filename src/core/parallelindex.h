#pragma once

#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Calls work(i) for every i in [0, count), on as many threads as there are cores (at most four),
// this one among them, in chunks of `chunk` indexes; raises the first exception any call raised,
// once all have ended.
template<class Work> void forEachIndex(int count, const Work &work, int chunk = 16) {
    std::atomic<int> next = 0;
    std::mutex failedLock;
    std::exception_ptr failed; // guarded by failedLock
    const auto run = [&] {
        try {
            for (int first = next.fetch_add(chunk); first < count; first = next.fetch_add(chunk))
                for (int i = first; i < qMin(count, first + chunk); ++i)
                    work(i);
        } catch (...) {
            next = count; // the others stop at their next chunk
            const std::lock_guard<std::mutex> lock(failedLock);
            if (!failed)
                failed = std::current_exception();
        }
    };
    const int helpers = qBound(0, QThread::idealThreadCount() - 1, 3);
    std::vector<std::thread> threads;
    for (int t = 0; t < helpers && (t + 1) * chunk < count; ++t)
        threads.emplace_back(run);
    run();
    for (std::thread &thread : threads)
        thread.join();
    if (failed)
        std::rethrow_exception(failed);
}
