#pragma once

#include <QString>

#include <utility>
#include <vector>

// One container's additional licence terms, tagged with the container's name.
struct TermMap {
    QString name;
    std::vector<std::pair<QString, QString>> terms; // title -> URL, in catalog order
};

// Heading ("<name> requires <title>") -> URL, insertion-ordered; a heading set again keeps its
// first place and takes the later URL.
std::vector<std::pair<QString, QString>> transformTerms(const std::vector<TermMap> &terms);
