/*
 * Runs one conversion on a pool of its own and turns its result or its exception into an Outcome.
 * What the conversion needs is gathered on the caller's thread, the worker converts with a service
 * object of its own, and the outcome goes to the callback together with the context object.
 */
#include "Drellin/ViewModels/WorkingFileBuild.h"

#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Services/XLIFFService.h"
#include "Drellin/Utilities/TranslationParameters/TokenUnitTranslationParameter.h"
#include "Drellin/ViewModels/BackgroundWork.h"
#include "Drellin/ViewModels/TranslationErrorType.h"

#include <QThreadPool>

namespace WorkingFileBuild {

namespace {

QThreadPool &workingFileBuildPool()
{
    static QThreadPool pool;
    // The initializer of a function-local static runs once, even with several threads calling, so
    // the limit is set a single time. Half the ideal thread count, but at least one: 8 gives 4,
    // and 1 gives 0, raised to 1.
    static const bool sized = [] {
        pool.setMaxThreadCount(qMax(1, QThread::idealThreadCount() / 2));
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

// Documents converted whole have no text unit of their own.
std::optional<Constants::TokenUnit> tokenUnitFor(const File &file)
{
    const auto type = file.type();
    if (type == Constants::TextMimeType::markdown || type == Constants::TextMimeType::xcstrings ||
        type == Constants::TextMimeType::googleDoc)
        return std::nullopt;
    return TokenUnitTranslationParameter::of(*file.configuration());
}

Outcome convertInBackground(const std::shared_ptr<XLIFFStrategy> &strategy, const QUrl &source,
                            const QUrl &target, Constants::Language sourceLanguage,
                            Constants::Language language, std::optional<Constants::TokenUnit> tokenUnit)
{
    try {
        XLIFFService service;
        service.setStrategy(strategy);
        return {service.writeXLIFF(source, target, sourceLanguage, language, tokenUnit), std::nullopt};
    } catch (...) {
        // A failure travels back as text with a unit count of 0, so the callback checks the error
        // instead of catching anything.
        return {0, TranslationErrorType::errorTexts(std::current_exception()).localizedDescription};
    }
}

} // namespace

void start(const File &file, std::shared_ptr<XLIFFStrategy> strategy, const QUrl &target,
           Constants::Language language, QObject *context, std::function<void(const Outcome &)> done)
{
    // The skeleton folder is looked up here, before conversions on several threads use it.
    SkeletonService::shared().skeletonsDirectory();
    // The captures are evaluated here, before the work is handed over. The worker gets the URL,
    // language and unit but no reference to the file, which may change or go away meanwhile.
    runInBackground(
        &workingFileBuildPool(), context,
        [strategy = std::move(strategy), source = file.url(), target,
         sourceLanguage = file.configuration()->sourceLanguage(), language, tokenUnit = tokenUnitFor(file)] {
            return convertInBackground(strategy, source, target, sourceLanguage, language, tokenUnit);
        },
        std::move(done));
}

} // namespace WorkingFileBuild
