// Whole-file jobs of the service object: the job's files and its progress lines.
#include "Parlvane.h"

#include "Parlvane/ConfigJSON.h"
#include "Parlvane/Console.h"
#include "Parlvane/JobFolder.h"
#include "Parlvane/PythonWorkerPool.h"
#include "Parlvane/SecretMask.h"
#include "Parlvane/Utf8.h"
#include "Parlvane/XLIFFTranslationResult.h"
#include "Parlvane/XPCLog.h"
#include "Platform/ServiceLink.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QUuid>

namespace parlvane {

namespace {

LirnError fileError(const QFileDevice &file, const QString &what)
{
    return LirnError(QStringLiteral("QFileDevice"), int(file.error()),
                     QStringLiteral("%1 \u201C%2\u201D: %3")
                         .arg(what, QFileInfo(file.fileName()).fileName(), file.errorString()));
}

} // namespace

// The files of one job, in a folder of its own; the folder and whatever is left in it go when the
// job has failed, when the client has read its result, or with the service object, and at the
// next start of the service when the process was killed.
struct Parlvane::JobFiles
{
    JobFolder folder;
    QString id{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()};
    QString input{folder.filePath(id + QStringLiteral("_input.xliff"))};
    QString output{folder.filePath(id + QStringLiteral("_output.xliff"))};
    QString progress{folder.filePath(id + QStringLiteral("_progress.log"))};
    QString result{folder.filePath(id + QStringLiteral("_result.json"))};

    void remove() { folder.remove(); }
};

void Parlvane::processXLIFF(const QString &xliffFile, const QString &configJSON, Result done)
{
    const std::optional<ConfigJSON> config = ConfigJSON::parse(configJSON);
    if (!config)
        return done(WorkerReply::failure(ConfigJSON::invalidConfig()));
    const QString source = config->string(QStringLiteral("sourceLanguage"), {});
    const QString target = config->string(QStringLiteral("targetLanguage"), {});
    const QString parameters = config->string(QStringLiteral("parameters"), {});
    const QString model = config->string(QStringLiteral("model"), {});
    const QString apiKey = config->string(QStringLiteral("apiKey"), {});
    const qint64 batchSize = config->integer(QStringLiteral("batchSize"), 10);
    const qint64 concurrencyLimit = config->integer(QStringLiteral("concurrencyLimit"), 10);
    const qint64 scoreThreshold = config->integer(QStringLiteral("scoreThreshold"), 8);
    const qint64 maxAttempts = config->integer(QStringLiteral("maxAttempts"), 3);
    const bool skipJudging = config->boolean(QStringLiteral("skipJudging"), false);
    const QString glossary = config->string(QStringLiteral("glossary"), {});
    const bool skipBacktranslation = config->boolean(QStringLiteral("skipBacktranslation"), false);
    const bool keepTranslated = config->boolean(QStringLiteral("keepTranslated"), false);
    const bool keepEmptied = config->boolean(QStringLiteral("keepEmptied"), false);
    const std::optional<QString> sessionId = config->optionalString(QStringLiteral("sessionId"));
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };

    Console::print(QStringLiteral("[Parlvane] processXLIFF model=") + model + QLatin1Char(' ') + source +
                   QStringLiteral("->") + target +
                   QStringLiteral(" batchSize=%1 concurrency=%2").arg(batchSize).arg(concurrencyLimit) +
                   QStringLiteral(" skipJudging=") + flag(skipJudging) +
                   QStringLiteral(" skipBacktranslation=") + flag(skipBacktranslation));
    SecretMask::remember(apiKey);
    // The input comes by file, however large: the job works on its own copy, so a working file
    // the client replaces meanwhile is translated as it was when the job was asked for.
    const QFileInfo inputInfo(xliffFile);
    if (!inputInfo.isAbsolute() || !inputInfo.isFile())
        return done(WorkerReply::failure(LirnError(QStringLiteral("QFileDevice"), int(QFileDevice::OpenError),
                                                   QStringLiteral("The job's input \u201C%1\u201D is not a file")
                                                       .arg(inputInfo.fileName()))));
    XPCLog::info(QStringLiteral("translation.started"),
                 {{QStringLiteral("source"), source},
                  {QStringLiteral("target"), target},
                  {QStringLiteral("model"), model},
                  {QStringLiteral("bytes"), QString::number(inputInfo.size())}});

    auto files = std::make_shared<JobFiles>();
    if (!files->folder.isValid())
        return done(WorkerReply::failure(
            LirnError(QStringLiteral("QFileDevice"), int(QFileDevice::OpenError),
                      QStringLiteral("Cannot create a folder for the job: ") + files->folder.errorString())));
    if (QFile input(xliffFile); !input.copy(files->input))
        return done(
            WorkerReply::failure(fileError(input, QStringLiteral("The job's input could not be copied from"))));

    if (sessionId) {
        QMutexLocker locker(&m_sessionsLock);
        m_activeSessions.insert(*sessionId, SessionState{files->progress, 0});
    }

    auto self = shared_from_this();
    const auto endSession = [self, sessionId] {
        if (sessionId) {
            QMutexLocker locker(&self->m_sessionsLock);
            self->m_activeSessions.remove(*sessionId);
        }
    };
    const auto cleanUp = [endSession, files] {
        endSession();
        files->remove();
    };
    const auto fail = [source, target, cleanUp, done](const LirnError &error) {
        XPCLog::error(QStringLiteral("translation.failed"), {{QStringLiteral("source"), source},
                                                             {QStringLiteral("target"), target},
                                                             {QStringLiteral("error"), error.description()}});
        cleanUp();
        // The error crosses the link in its own domain: only the service's codes tell what
        // OpenAI answered.
        done(WorkerReply::failure(error));
    };

    const QJsonArray args{files->input,   files->output,   source,      target,           parameters,
                          model,          apiKey,          batchSize,   concurrencyLimit, scoreThreshold,
                          maxAttempts,    files->progress, skipJudging, glossary,         skipBacktranslation,
                          keepTranslated, files->result,   keepEmptied};
    m_workerPool->execute(
        QStringLiteral("process_xliff"), args,
        [self, files, source, target, endSession, cleanUp, fail, done](const WorkerReply &reply) {
            if (reply.error)
                return fail(*reply.error);
            QFile outputFile(files->output);
            if (!outputFile.open(QIODevice::ReadOnly))
                return fail(fileError(outputFile, QStringLiteral("The job's output could not be read from")));
            if (!isUtf8Text(outputFile))
                return fail(LirnError(QStringLiteral("QFileDevice"), int(QFileDevice::ReadError),
                                      QStringLiteral("The job's output is not UTF-8 text")));

            // The reply is the result's summary; the worker wrote the whole result, every unit's
            // verdict, to the result file.
            const QJsonDocument document = QJsonDocument::fromJson(reply.result.toString().toUtf8());
            if (!document.isObject()) {
                // Passed on as it is: the client finds no files in it and fails the job.
                cleanUp();
                return done({reply.result, std::nullopt});
            }
            // A job in which every unit failed has translated nothing: it is a failure, not a result.
            if (const auto counts = XLIFFTranslationResult::fromJson(document.object());
                counts && counts->totalUnits > 0 && counts->completedUnits == 0 && counts->failedUnits > 0)
                return fail(PythonHelperError::helperError(QStringLiteral("No unit of the file could be translated")));
            // The result and the output stay in the job's folder for the client to read, whatever
            // their size: a message on the link has a limit, a document up to the intake's does not.
            XPCLog::info(QStringLiteral("translation.completed"),
                         {{QStringLiteral("source"), source}, {QStringLiteral("target"), target}});
            endSession();
            QFile::remove(files->input);
            QFile::remove(files->progress);
            {
                QMutexLocker locker(&self->m_sessionsLock);
                self->m_keptJobs.insert(files->id, files);
            }
            const QJsonObject answer{{QStringLiteral("jobId"), files->id},
                                     {QStringLiteral("outputFile"), files->output},
                                     {QStringLiteral("resultFile"), files->result}};
            done({QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)), std::nullopt});
        });
}

void Parlvane::releaseJob(const QString &jobId)
{
    std::shared_ptr<JobFiles> files;
    {
        QMutexLocker locker(&m_sessionsLock);
        files = m_keptJobs.take(jobId);
    }
    if (files)
        files->remove();
}

QString Parlvane::readProgressLines(const QString &sessionId)
{
    SessionState state;
    {
        QMutexLocker locker(&m_sessionsLock);
        const auto found = m_activeSessions.constFind(sessionId);
        if (found == m_activeSessions.constEnd())
            return {};
        state = *found;
    }
    QFile file(state.progressPath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly) || !file.seek(qint64(state.offset)))
        return {};
    // A read answers in one message of the link: lines beyond a part of its limit come with the
    // next read.
    const QByteArray bytes = file.read(ServiceLink::messageSizeLimit() / 4);
    const qsizetype lastLineFeed = bytes.lastIndexOf('\n');
    if (lastLineFeed < 0)
        return {};
    const QByteArray complete = bytes.left(lastLineFeed + 1);
    // A character cut off by a write still in progress makes the whole read wait for later.
    if (!strictUtf8(complete))
        return {};
    {
        QMutexLocker locker(&m_sessionsLock);
        const auto found = m_activeSessions.find(sessionId);
        if (found != m_activeSessions.end())
            found->offset = state.offset + quint64(complete.size());
    }
    return QString::fromUtf8(complete);
}

} // namespace parlvane
