#pragma once

// Builds the syntax tree from tokens with the grammar, error messages and
// line numbers of the reference parser, then runs its compile-time checks.

#include "jinja/JinjaAst.h"
#include "jinja/JinjaLexer.h"

#include <string>
#include <vector>

namespace jinja {

// Limits against hostile templates: nested tags, and nesting of expressions.
constexpr int kMaxBlockDepth = 64;
constexpr int kMaxExprDepth = 128;

// Throws TemplateError (syntax) on failure.
Template parseTemplate(const std::string &source);

// The reference compiler's checks on a parsed template (unknown filters and
// tests, assignments to `loop`, loop nesting); marks what fails only at run time.
void checkTemplate(Template &t);

// Names of filters and tests that this renderer implements.
bool isSupportedFilter(const std::string &name);
bool isSupportedTest(const std::string &name);
// Names of filters and tests of the reference environment.
bool isReferenceFilter(const std::string &name);
bool isReferenceTest(const std::string &name);

}
