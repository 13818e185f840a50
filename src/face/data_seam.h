#pragma once
// What the themed controls need of the data layer, which lies above them: its own field classes. The data
// layer installs its neighbour at start-up; until then a stand-in makes plain platform fields that behave
// the same for the controls.

class TClientDataSet;
class TComponent;
class TField;

class TFaceDataNeighbour {
public:
    virtual ~TFaceDataNeighbour() = default;
    // The data layer's date field (TDateExField), owned by owner.
    virtual TField* NewDateExField(TComponent* owner) = 0;
    // The data layer's field of minutes since midnight (THMTimeField), owned by owner: a small integer
    // shown and typed as hours and minutes, with its time edit mask and left alignment.
    virtual TField* NewHMTimeField(TComponent* owner) = 0;
    // The data layer's in-memory dataset that adds up its totalling fields whenever its rows change
    // (TSumClientDataSet with its totals on), owned by owner.
    virtual TClientDataSet* NewSumClientDataSet(TComponent* owner) = 0;
    // The data layer's totalling fields of minutes (TSumHMTimeField) and of money (TSumMoneyField), owned
    // by owner; a totals grid shows their totals under their columns.
    virtual TField* NewSumHMTimeField(TComponent* owner) = 0;
    virtual TField* NewSumMoneyField(TComponent* owner) = 0;
};

// The installed neighbour, or the stand-in: a platform date field, a small-integer field whose texts are
// hours and minutes, and for the totals a plain client dataset with that minutes field and a currency
// field, which keep no totals (a totals bar over them stays empty).
TFaceDataNeighbour& FaceDataNeighbour();
// Null puts the stand-in back.
void InstallFaceDataNeighbour(TFaceDataNeighbour* neighbour);
