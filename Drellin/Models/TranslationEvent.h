#pragma once

#include "Drellin/Models/TranslationUnit.h"

// What a per-unit translation run reports about one unit; each carries a copy of the unit.
struct TranslationEvent
{
    enum class Kind : quint8 { started, retrying, completed, failed };

    Kind kind{Kind::started};
    TranslationUnit unit;
    qint64 attempt{0};     // retrying: the attempt about to start (the first retry is 2)
    qint64 maxAttempts{0}; // retrying: the limit of attempts
    QString error;         // failed: the failure's description
};
