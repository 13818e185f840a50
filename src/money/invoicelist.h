#pragma once
// Deleting an invoice: its refund link resolved and the lessons charged to it freed, under the logical
// locks of the invoice, its lesson rows and the linked invoice. Everything is written in one transaction
// on Invoices and Groups, so a failure part way leaves the invoice, its link and every lesson as they were.

#include <functional>

#include "platform/rtl/types.h"

class TDataSet;

// Asks, then deletes the invoice of the key; true when it was deleted (its success message shown).
bool DeleteInvoice(const AnsiString& invSID);
// Called with the Groups dataset on each lesson row just before it is freed (tests make one fail).
inline std::function<void(TDataSet* groups)> BeforeInvoiceLessonFreed;
