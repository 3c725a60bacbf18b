#pragma once

#include "Drellin/Utilities/Constants.h"

// The translation options of one file on the upload screen. Every field must be given: there
// is no configuration that means "not chosen".
struct FileConfig
{
    FileConfig(Constants::Tone tone, Constants::Domain domain, Constants::TokenUnit tokenUnit)
        : tone(tone)
        , domain(domain)
        , tokenUnit(tokenUnit)
    {}

    Constants::Tone tone;
    Constants::Domain domain;
    Constants::TokenUnit tokenUnit;

    bool operator==(const FileConfig &) const = default;
};
