// Framework-style exceptions: a handler that meets one stops where it is, and
// the dispatch boundary (the window or the command line) reports it.
#pragma once

#include "CString.h"

#include <exception>

class CException : public std::exception {
public:
    const char* what() const noexcept override { return "CException"; }
    // The text the framework shows for this exception (UTF-8).
    virtual CString GetErrorMessage() const = 0;
};

class CMemoryException : public CException {
public:
    CString GetErrorMessage() const override { return "内存不足。"; }
};

[[noreturn]] void AfxThrowMemoryException();
