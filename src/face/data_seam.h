#pragma once
// What the themed controls need of the data layer, which lies above them: its own field classes. The data
// layer installs its neighbour at start-up; until then a stand-in makes plain platform fields that behave
// the same for the controls.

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
};

// The installed neighbour, or the stand-in: a platform date field, and a small-integer field whose texts
// are hours and minutes.
TFaceDataNeighbour& FaceDataNeighbour();
// Null puts the stand-in back.
void InstallFaceDataNeighbour(TFaceDataNeighbour* neighbour);
