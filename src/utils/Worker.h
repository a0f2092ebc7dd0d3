#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace Worker {

// Runs `work` on the global thread pool and hands its result to `done` on `context`'s thread; nothing
// is handed over once `context` is gone. `done` gets null when `work` threw.
template<typename Work, typename Done> void run(QObject *context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work &>;
    auto promise = std::make_shared<QPromise<std::shared_ptr<Result>>>();
    QPointer<QObject> guard(context);
    promise->future().then(context, [guard, done = std::move(done)](std::shared_ptr<Result> result) mutable {
        if (guard)
            done(std::move(result));
    });
    promise->start();
    auto task = std::make_shared<Work>(std::move(work));
    QThreadPool::globalInstance()->start([promise, task] {
        std::shared_ptr<Result> result;
        try {
            result = std::make_shared<Result>((*task)());
        } catch (...) {}
        promise->addResult(std::move(result));
        promise->finish();
    });
}

} // namespace Worker
