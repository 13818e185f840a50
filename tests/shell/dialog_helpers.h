#pragma once
// Finding the parts of a dialog that a test answers.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "face/picture.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"

// The component of that name and class on the form; fails the test when there is none.
template <class T> T* Part(TCustomForm* form, const char* name) {
    auto* c = dynamic_cast<T*>(form->FindComponent(name));
    EXPECT_NE(c, nullptr) << name << " on " << form->ClassName();
    return c;
}

// Runs the dialog, saves its picture in the gallery under the name and cancels it; answers the picture.
inline std::unique_ptr<TBitmap> ShootDialog(const char* name, const std::function<void()>& run,
                                            const std::function<void(TCustomForm*)>& prepare = nullptr) {
    std::unique_ptr<TBitmap> shot;
    AnswerNextModal([&](TCustomForm* f) {
        if (prepare) prepare(f);
        ProcessPendingEvents();
        shot = GrabControl(f);
        picture::SaveGallery(*shot, name);
        f->SetModalResult(mrCancel);
    });
    run();
    EXPECT_NE(shot, nullptr) << name;
    return shot;
}
