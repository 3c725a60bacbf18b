/*
 * Supplies the fixed list of selectable models, built on the first call and shared by reference
 * afterwards.
 */
#include "Model.h"

const QList<Model> &Model::catalogue()
{
    // The inner braces fill ModelStats by position: speed, intelligence, price, provider. The ids
    // repeat the raw texts in LLMModel.cpp, so change both together.
    static const QList<Model> rows = {
        {QStringLiteral("gpt-5.4-nano"),
         QStringLiteral("GPT-5.4 nano"),
         QStringLiteral("Cheapest option for simple, high-volume translations"),
         {5, 3, 5, QStringLiteral("OpenAI")}},
        {QStringLiteral("gpt-5.4-mini"),
         QStringLiteral("GPT-5.4 mini"),
         QStringLiteral("Fast and capable for coding, translations, and agentic tasks"),
         {4, 4, 4, QStringLiteral("OpenAI")}},
        {QStringLiteral("gpt-5.4"),
         QStringLiteral("GPT-5.4"),
         QStringLiteral("Best intelligence for complex translations and professional workflows"),
         {3, 5, 2, QStringLiteral("OpenAI")}},
    };
    return rows;
}
