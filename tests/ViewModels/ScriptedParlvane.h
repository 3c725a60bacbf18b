/*
 * Lets a test settle each translation future by hand. translate() stores its arguments with a
 * started promise in calls and returns the matching future; succeed() and fail() then pick an
 * entry by its position in calls and end it, so jobs can end in another order than they began.
 */
#pragma once

#include "Drellin/Services/ParlvaneClient.h"
#include "Platform/LirnError.h"

#include <QPromise>

#include <memory>

// A translation client whose jobs the test ends by hand: every translate() call is recorded
// with its promise, and stays running until the test succeeds or fails it.
class ScriptedParlvane : public ParlvaneProtocol
{
public:
    struct Call
    {
        QUrl xliffPath;
        int totalUnits;
        FilePtr file;
        TranslationProgressHandler onProgress;
        bool skipTranslationMemory;
        bool onlyUntranslated;
        bool keepEmptied;
        std::optional<Settings> settings;
        // QPromise cannot be copied; sharing it keeps Call copyable.
        std::shared_ptr<QPromise<void>> promise;
    };

    using ParlvaneProtocol::translate;
    QFuture<void> translate(const QUrl &xliffPath, int totalUnits, const FilePtr &file,
                            const TranslationProgressHandler &onProgress, bool skipTranslationMemory,
                            bool onlyUntranslated, bool keepEmptied,
                            const std::optional<Settings> &settings) override
    {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        calls.append({xliffPath, totalUnits, file, onProgress, skipTranslationMemory, onlyUntranslated,
                      keepEmptied, settings, promise});
        return promise->future();
    }

    void invalidateConnection() override { ++invalidations; }

    void succeed(qsizetype index) { calls[index].promise->finish(); }

    void fail(qsizetype index, const LirnError &error)
    {
        calls[index].promise->setException(std::make_exception_ptr(error));
        // The exception has to go in before finish(), because a finished promise takes no more
        // errors.
        calls[index].promise->finish();
    }

    QList<Call> calls;
    int invalidations{0};
};
