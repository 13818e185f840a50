#pragma once
// The colour-scheme half shared by the windowless and the windowed themed controls: a control that paints
// with one of two faces (its first face or the one after it), which the user switches with Ctrl and the
// right mouse button and which a loaded form restores.

#include "face/face_faces.h"
#include "face/face_theme.h"
#include "platform/vcl/controls.h"

// Base is the themed control class the scheme is added to; it declares the virtual GetFace and Loaded.
template <class Base>
class JFaceJanus : public Base {
public:
    JFaceJanus(TComponent* owner, TFaceID firstFace) : Base(owner), fFirstFace(firstFace) {}
    TVersionFace VersionFace() const { return fVersionFace; }
    virtual void SetVersionFace(TVersionFace v) {
        fVersionFace = v;
        this->Invalidate();
    }
    TFaceSet* GetFace() const override {
        if (!THEME) return nullptr;
        return dynamic_cast<TFaceSet*>(THEME->GetFace(VersionFaceID(fFirstFace, fVersionFace)));
    }
    void Loaded() override {
        Base::Loaded();
        TVersionFace stored = fVersionFace;
        if (OnLoaded_ReadVersionFace(this, stored)) SetVersionFace(stored);
    }

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
        if (UserSetVersionFace(this, fVersionFace, b, s, [this](TVersionFace v) { SetVersionFace(v); })) return;
        Base::MouseDown(b, s, x, y);
    }
    // Stores the scheme without repainting, for a subclass that repaints in its own order.
    void StoreVersionFace(TVersionFace v) { fVersionFace = v; }

private:
    TFaceID fFirstFace;
    TVersionFace fVersionFace = Face1;
};
