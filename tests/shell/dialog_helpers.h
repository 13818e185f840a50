#pragma once
// Finding the parts of a dialog that a test answers.

#include <gtest/gtest.h>

#include "platform/vcl/forms.h"

// The component of that name and class on the form; fails the test when there is none.
template <class T> T* Part(TCustomForm* form, const char* name) {
    auto* c = dynamic_cast<T*>(form->FindComponent(name));
    EXPECT_NE(c, nullptr) << name << " on " << form->ClassName();
    return c;
}
