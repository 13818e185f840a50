#pragma once
// A field of a test dataset, made as the data layer's field factories make theirs.

#include "platform/dataset/db.h"

// A field of class T named so, with its display label and (for text fields) its size, in the dataset.
template <class T> T* AddTestField(TDataSet* ds, const char* name, const char* label, int size = 0) {
    auto* f = new T(ds);
    f->SetFieldName(name);
    f->SetDisplayLabel(label);
    if (size) f->SetSize(size);
    f->SetDataSet(ds);
    return f;
}
