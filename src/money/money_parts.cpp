#include "money/money_parts.h"

#include "data/dat_fields.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "platform/vcl/stdctrls.h"

namespace money_detail {

void FillPayMethods(TComboBox* combo) {
    combo->SetMaxLength(20);
    TStrings* items = combo->Items();
    items->Clear();
    const TStrings* list = TbInv && TbInv->PayMethod ? TbInv->PayMethod->RItems() : nullptr;
    if (list && list->Count() > 0) {
        for (int i = 0; i < list->Count(); ++i) items->Add(list->Strings(i));
        return;
    }
    for (const char* m : {"Cash", "Cheque", "Credit Card", "Debit Card", "PayPal", "Voucher", "Other"}) items->Add(m);
}

} // namespace money_detail
