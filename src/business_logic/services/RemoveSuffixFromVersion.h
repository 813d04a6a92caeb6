#pragma once

#include <QString>

// The leading "major.minor.patch" of a version text: "2.3.1" from "2.3.1+245"
// or "7.5.2-beta"; empty when the text does not start with three
// dot-separated decimal numbers (ASCII digits only).
QString removeSuffixFromVersion(const QString& version);
