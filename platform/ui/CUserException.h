// Ends a data transfer whose validation failed; the message has been shown
// already, so nobody reports it again.
#pragma once

#include "CException.h"

class CUserException : public CException {
public:
    CString GetErrorMessage() const override { return CString(); }
    const char* what() const noexcept override { return "CUserException"; }
};
