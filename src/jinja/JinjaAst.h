#pragma once

// Syntax tree of a parsed template.

#include "jinja/JinjaValue.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jinja {

struct Expr;
struct Stmt;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;
using StmtList = std::vector<StmtPtr>;

struct Expr {
    enum class Kind {
        TemplateData,
        Const,
        Name,
        NSRef,
        Getattr,
        Getitem,
        Slice,
        Tuple,
        List,
        Dict,
        CondExpr,
        Or,
        And,
        Not,
        Compare,
        BinOp,
        Unary,
        Concat,
        Filter,
        Test,
        Call,
    };
    Kind kind;
    int line = 1;
    Value value;                  // TemplateData, Const, NSRef attribute
    std::string name;             // Name, Getattr attribute, Filter/Test name, BinOp/Unary operator
    ExprPtr node;                 // operand of Getattr/Getitem/Unary/Not/Filter/Test/Call, BinOp left
    ExprPtr arg;                  // Getitem key, BinOp right
    ExprPtr test, expr1, expr2;   // CondExpr (expr2 may be null); Slice start/stop/step use test/expr1/expr2
    std::vector<ExprPtr> items;   // Tuple/List/Concat items, Dict keys and values interleaved, call arguments,
                                  // Compare operands after the first
    std::vector<std::string> ops; // Compare operators ("eq", "lt", "in", "notin", ...)
    std::vector<std::pair<std::string, ExprPtr>> kwargs;
    ExprPtr dynArgs, dynKwargs;
    bool missingAtRuntime = false; // unknown filter/test, or integer literal out of range: fails when run
    int depth = 1;                 // height of this subtree, bounded by the parser

    Expr(Kind k, int l)
        : kind(k)
        , line(l)
    {}
    // The reference's node class name in lower case, for messages.
    std::string typeName() const;
    bool canAssign() const;
};

struct Stmt {
    enum class Kind { Output, If, For, Assign, AssignBlock, FilterBlock, With, Macro, CallBlock };
    Kind kind;
    int line = 1;
    std::vector<ExprPtr> nodes;  // Output children; With targets; Macro/CallBlock parameters
    std::vector<ExprPtr> values; // With values; Macro/CallBlock defaults of the last parameters
    ExprPtr test;                // If test, For filter test
    ExprPtr target, iter;        // For target/iterable; Assign target/value; AssignBlock target; CallBlock call
    std::string name;            // Macro name
    // What a Macro or CallBlock body uses of the special names, found by the checker.
    bool usesCaller = false, usesKwargs = false, usesVarargs = false;
    ExprPtr filter; // AssignBlock/FilterBlock filter (node-less Filter chain)
    StmtList body, elseBody;
    std::vector<std::pair<ExprPtr, StmtList>> elifs;
    bool recursive = false;

    Stmt(Kind k, int l)
        : kind(k)
        , line(l)
    {}
};

struct Template {
    StmtList body;
};

}
