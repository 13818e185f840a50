#include "admin/extract.h"

#include "platform/vcl/forms.h"

TFExtractRecords::TFExtractRecords(TComponent* owner) : TFBaseNoPrint(owner, BsWin_MODAL) {}
TFExtractRecords::~TFExtractRecords() = default;

void ShowExtractRecords() {}
