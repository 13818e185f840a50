#pragma once
// Help pages and the fixed pages of the product's web site. Help is one web page per topic in the help
// folder of the site ("<home page>/kb/"); controls and forms carry the page name as their help keyword.

#include "platform/rtl/types.h"

// The address of a control's help: its own keyword, else the keyword of the form that holds it, else
// the help index.
AnsiString HelpAddress(const AnsiString& controlKeyword, const AnsiString& formKeyword);
// Opens the address or document with the shell's open verb.
void GotoHelp(const AnsiString& address);
void GotoPage(const AnsiString& address);
void GotoTopicHelp(const AnsiString& topic);
AnsiString GetTopicAddr(const AnsiString& topic);
// The address turned into the path of the copy of the site kept in the program home.
AnsiString web_MakeLocal(const AnsiString& address);

// Percent-encodes a value for the query part of an address: every byte except letters, digits and
// "-._~" becomes "%" and two upper-case hexadecimal digits.
AnsiString UrlEncode(const AnsiString& value);

AnsiString web_HomePage();
AnsiString web_Upgrades();
AnsiString web_Downloads();
AnsiString web_WishList();
AnsiString web_ReportBugs();
AnsiString web_Support();
AnsiString web_FAQ();
AnsiString web_HelpDir();
AnsiString web_HelpIndex();
AnsiString web_QuickStart();
AnsiString web_Templates();
AnsiString web_Newsletter();
AnsiString web_Search();
// The account log-on pages of the Switchboard: host, script folder, then the customer part of the user
// account (before its first "_") and the whole account, both encoded as query values.
AnsiString web_CustomerLogin();
AnsiString web_RuvoLogin();
