/*
 * Registers the program's interface texts in English and German with the Lang object returned by
 * lang(), then chooses the start language. kTexts holds one row per key, with an English and a
 * German text. LANGINIT adds the EN and DE languages and walks the table once per language, adding
 * each key's text. The one row without texts is filled from statRunInfo. It then hands the
 * keyboard layout to applyStartLanguage, which switches Lang to the matching id and sets the date
 * order to go with it. interfaceTexts gives other code a read-only view of the same table without
 * copying it.
 */
#include "i18n/lang.h"

namespace kovrin {

namespace {

// Registration order matters: "errsqlrec" must come before "errsqlrecs" and
// "condbmark" before "condbmarkdel", or the shorter key would find the longer
// one's row (prefix lookup, first match). A new key had better begin with no
// other key and begin no other key.
constexpr InterfaceText kTexts[] = {
    {"about", "About...", "Über..."},
    {"bclosecap", "Close", "Schliessen"},
    {"bexitcap", "Exit", "Beenden"},
    {"bexittip", "Close the program.", "Schliesst das Programm."},
    {"bhelpcap", "Help", "Hilfe"},
    {"bhelptip", "Open the help.", "Öffnet die Hilfe."},
    {"bprintcap", "Print", "Drucken"},
    {"bpdfcap", "PDF", "PDF"},
    {"bpdftip", "Export the help as PDF-File.", "Die Hilfe als PDF-Datei exportieren."},
    {"bhclosetip", "Close the help.", "Schliesst die Hilfe."},
    {"besqlcap", "Edit", "Bearbeiten"},
    {"besqltip", "Opens the Log4OM database to edit.",
     "Öffnet die Log4OM-Datenbank zum Bearbeiten."},
    {"bemgrcap", "Edit", "Bearbeiten"},
    {"bemgrtip", "Opens the manager database to edit.",
     "Öffnet die Manager-Datenbank zum Bearbeiten."},
    {"beoutcap", "Edit", "Bearbeiten"},
    {"beouttip", "Opens the output database to edit.",
     "Öffnet die Ausgabe-Datenbank zum Bearbeiten."},
    {"cblotwcap", "LoTW", "LoTW"},
    {"cblotwtip", "Include confirmed QSO's from LoTW.", "Inklusive bestätigter QSO's von LoTW."},
    {"cbeqslcap", "eQSL", "eQSL"},
    {"cbeqsltip", "Include confirmed QSO's from eQSL.", "Inklusive bestätigter QSO's von eQSL."},
    {"bruncap", "Run!", "Start!"},
    {"bruntip", "Start the update with manager callsigns.",
     "Startet das Update mit Manager-Rufzeichen."},
    {"poprun", "Start manager update", "Starte Manager-Update"},
    {"poplang", "Sprache", "Language"},
    {"sendmail", "Send feedback mail to author", "Feedback-Mail an Autor senden"},
    {"statselinfo", " Ready, select databases - Right click: Menu, F1: Help",
     "Bereit, Datenbanken auswählen - Rechtsklick: Menü, F1: Hilfe"},
    {"statruninfo", nullptr, nullptr},
    {"staterrinfo", " Error - Right click: Menu, F1: Help",
     "Fehler - Rechtsklick: Menü, F1: Hilfe"},
    {"dsqlval", "Set Log4OM-DB", "Setze Log4OM-DB"},
    {"lsqlval", "Log4OM-DB:", "Log4OM-DB:"},
    {"tsqltip", "The full path to the SQLite-Database of Log4OM.",
     "Der Pfad zur SQLite-Datenbank von Log4OM."},
    {"bsqlcap", "Search", "Suche"},
    {"bsqltip", "Search to set the full path to the SQLite-Database of Log4OM.",
     "Suchen, um den Pfad zur SQLite-Datenbank von Log4OM zu setzen."},
    {"dmgrval", "Set Manager-DBF", "Setze Manager-DBF"},
    {"lmgrval", "Manager-DBF:", "Manager-DBF:"},
    {"tmgrtip", "The full path to the Manager-Database of WinQSL.",
     "Der Pfad zur Manager-Datenbank von WinQSL."},
    {"bmgrcap", "Search", "Suche"},
    {"bmgrtip", "Search to set the full path to the Manager-Database of WinQSL.",
     "Suchen, um den Pfad zur Manager-Datenbank von WinQSL zu setzen."},
    {"doutval", "Set Output-DBF", "Setze Ausgabe-DBF"},
    {"loutval", "Output-DBF:", "Ausgabe-DBF:"},
    {"touttip", "The full path to the Output-Database.", "Der Pfad zur Ausgabe-Datenbank."},
    {"boutcap", "Search", "Suche"},
    {"bouttip", "Search to set the full path to the Output-Database.",
     "Suchen, um den Pfad zur Ausgabe-Datenbank zu setzen."},
    {"tbrestip", "Output of the update/export results.",
     "Ausgabe der Ergebnisse des Updates/Exports."},
    {"tbresval", "Results:", "Ergebnisse:"},
    {"tbresexp", " records exported.", " Datensätze exportiert."},
    {"tbreslupd", " records - Last update: ", " Datensätze - Letztes Update: "},
    {"tbresusemgr", " useless manager callsigns removed.", " unnütze Manager-Rufzeichen entfernt."},
    {"tbresupdmgr", " manager callsigns updated.", " Manager-Rufzeichen aktualisiert."},
    {"tbresrecs", " records.", " Datensätze."},
    {"tbrestime", "Time: ", "Zeit: "},
    {"errsqlchk",
     "The Log4OM-Database could not read or the structure doesn't match!\r\n\r\nBe sure you have "
     "select the right database of Log4OM.",
     "Die Log4OM-Datenbank kann nicht gelesen werden bzw. die Struktur passt nicht!\r\n\r\nStelle "
     "sicher, dass du die richtige Datenbank von Log4OM ausgewählt hast."},
    {"errsqlrec",
     "No records found inside Log4OM-Database wich are match the date range!\r\n\r\nBe sure you "
     "have set the date range and/or\r\nthe operator call accordingly.",
     "Keine Datensätze zum Datum-Bereich in der Log4OM-Datenbank gefunden!\r\n\r\nStelle sicher, "
     "dass du den Datum-Bereich und/oder\r\ndas Operator-Call richtig gesetzt hast."},
    {"errsqlupd",
     " records could not updated inside Log4OM-Database!\r\n\r\nMaybe there is an internal problem "
     "with SQLite/MySQL.",
     " Datensätze in der Log4OM-Datenbank konnten nicht aktualisiert werden!\r\n\r\nMöglicherweise "
     "liegt ein internes Problem bei SQLite/MySQL vor."},
    {"errmgrchk",
     "The Manager-Database could not read, is empty or the structure doesn't match!\r\n\r\nBe sure "
     "you have select the right database from WinQSL and have exported the data.",
     "Die Manager-Datenbank kann nicht gelesen werden, enthält keine Datensätze bzw. die Struktur "
     "passt nicht!\r\n\r\nStelle sicher, dass du die richtige Datenbank von WinQSL ausgewählt und "
     "den Daten-Export durchgeführt hast."},
    {"erroutchk",
     "The Output-Database could not created!\r\n\r\nBe sure you have write rights in the output "
     "folder.",
     "Die Ausgabe-Datenbank kann nicht angelegt werden!\r\n\r\nStelle sicher, dass du "
     "Schreibrechte im Ausgabe-Ordner hast."},
    {"erroutrec",
     "The Output-Database already contain records!\r\n\r\nBe sure you have a copy before you run "
     "the manager update.",
     "Die Ausgabe-Datenbank enthält bereits Datensätze!\r\n\r\nStelle sicher, dass du vor dem "
     "Manager-Update eine Kopie angelegt hast."},
    {"erroutcsv",
     "The output CSV-File could not created!\r\n\r\nBe sure you have write rights in the output "
     "folder.",
     "Die Ausgabe-CSV-Datei kann nicht angelegt werden!\r\n\r\nStelle sicher, dass du "
     "Schreibrechte im Ausgabe-Ordner hast."},
    {"errsortrepl",
     "The Output-Database could not be replaced by its sorted copy!\r\n\r\nIt holds all "
     "records, but unsorted.",
     "Die Ausgabe-Datenbank konnte nicht durch ihre sortierte Kopie ersetzt werden!\r\n\r\nSie "
     "enthält alle Datensätze, aber unsortiert."},
    {"errbackup",
     "The backup of the Log4OM-Database could not be made!\r\n\r\nNothing was changed. Be sure "
     "you have write rights and free space in the working folder.",
     "Die Sicherung der Log4OM-Datenbank konnte nicht angelegt werden!\r\n\r\nEs wurde nichts "
     "geändert. Stelle sicher, dass du Schreibrechte und freien Platz im Arbeitsordner hast."},
    // The run on a MySQL logbook, which is never copied, keeps only these.
    {"erroutbackup",
     "The backup of the Output-Database and its CSV-File could not be made!\r\n\r\nNothing was "
     "changed. Be sure you have write rights and free space in the working folder.",
     "Die Sicherung der Ausgabe-Datenbank und ihrer CSV-Datei konnte nicht angelegt "
     "werden!\r\n\r\nEs wurde nichts geändert. Stelle sicher, dass du Schreibrechte und freien "
     "Platz im Arbeitsordner hast."},
    {"errmgrcut", "The file is shorter than its header says: it is cut off or damaged.",
     "Die Datei ist kürzer, als ihr Kopf angibt: sie ist abgeschnitten oder beschädigt."},
    {"erridentchk",
     "The Output-Database could not the same as one of the input databases!\r\n\r\nBe sure you "
     "have select a different path and/or output name.",
     "Die Ausgabe-Datenbank kann nicht mit einer der Eingabe-Datenbanken identisch "
     "sein!\r\n\r\nStelle sicher, dass du einen anderen Pfad und/oder Ausgabe-Namen angegeben "
     "hast."},
    {"errdatechk", "The From-Date cannot be greater than To-Date!",
     "Das Start-Datum kann nicht grösser sein als das End-Datum!"},
    {"dbsumrec", "Record:", "Satz:"},
    {"dbedtip1", "RETURN/2xClick: Edit   SPACE: Mark   F4: Excel   F5: OpOffice",
     "ENTER/2xKlick: Bearb.   LEER: Mark.   F4: Excel   F5: OpOffice"},
    {"dbedtip2", "Alt+A: Append    Ins: Insert    Del: Delete",
     "Alt+A: Anfügen    Einfg: Einfügen    Entf: Löschen"},
    {"dbetooltip", "RETURN to edit, click column header to sort.\r\nSPACE to mark record.",
     "ENTER zum Bearbeiten, Klick Spaltenheader zum Sortieren.\r\nLeertaste zum Markieren."},
    // The browser's field texts: %1 the typed text, %2 the field's name.
    {"fldnonum", "\"%1\" is not a number.\r\nField %2 takes numbers only.",
     "\"%1\" ist keine Zahl.\r\nFeld %2 nimmt nur Zahlen auf."},
    {"fldcomma",
     "\"%1\" could be read two ways.\r\nField %2 takes decimals after a comma: 1,5 or 1500.",
     "\"%1\" kann zweierlei bedeuten.\r\nFeld %2: Nachkommastellen bitte mit Komma eingeben, "
     "z. B. 1,5 oder 1500."},
    {"fldnofit",
     "The number %1 does not fit field %2.\r\nIt holds at most %3 characters with %4 decimals.",
     "Die Zahl %1 passt nicht in Feld %2.\r\nEs fasst höchstens %3 Zeichen mit %4 "
     "Nachkommastellen."},
    {"fldnodate", "\"%1\" is not a date.\r\nField %2 takes dates as %3.",
     "\"%1\" ist kein Datum.\r\nFeld %2 nimmt Daten in der Form %3 auf."},
    {"fldnolog", "\"%1\" is not a logical value.\r\nField %2 takes T or F.",
     "\"%1\" ist kein logischer Wert.\r\nFeld %2 nimmt nur T (J) oder F (N) auf."},
    // %2 the characters, %3 the field's name.
    {"fldnochar",
     "\"%1\" holds characters that code page 437 lacks: %2\r\nField %3 cannot store them.",
     "\"%1\" enthält Zeichen, die es in Codepage 437 nicht gibt: %2\r\nFeld %3 kann sie nicht "
     "speichern."},
    {"fldnorec", "There is no such record or field.",
     "Diesen Datensatz oder dieses Feld gibt es nicht."},
    // %1 the field's name, %2 why (the table library's text).
    {"fldmemo", "Field %1 cannot be changed:\r\n%2", "Feld %1 kann nicht geändert werden:\r\n%2"},
    {"dbclose", "The table could not be closed properly:\r\n%1",
     "Die Tabelle konnte nicht richtig geschlossen werden:\r\n%1"},
    {"ldfromcap", "From:", "Von:"},
    {"ldtocap", "To:", "Bis:"},
    {"dpfromtip", "Select QSO's from this date.", "QSO-Auswahl ab diesem Datum."},
    {"dptotip", "Select QSO's to this date.", "QSO-Auswahl bis zu diesem Datum."},
    {"progrun", "The program is already running!", "Das Programm läuft bereits!"},
    {"verschk",
     "The version of this program differ from saved version!\r\n\r\nYou are using the original "
     "file?\r\nIf you have made an update and using a newer version, all seems to be ok.",
     "Die Version dieses Programms entspricht nicht der gespeicherten Version!\r\n\r\nBenutzt du "
     "das Original-Programm?\r\nWenn du ein Update gemacht hast und eine neue Version benutzt, "
     "scheint alles ok zu sein."},
    {"qstdelrec", "Are you sure you really want to delete this record?",
     "Diesen Datensatz wirklich endgültig löschen?"},
    {"qstdmnumrec", " records marked.", " Datensätze markiert."},
    {"qstdelmarkrec", "Are you sure you really want to delete all marked records?",
     "Wirklich alle markierten Datensätze endgültig löschen?"},
    {"msgerror", "Error", "Fehler"},
    {"msgwarn", "Warning", "Warnung"},
    {"msgquest", "Question", "Frage"},
    {"ofilall", "All Files (*.*)", "Alle Dateien (*.*)"},
    {"ofilsql", "SQLite-Database (*.SQLite)", "SQLite-Datenbank (*.SQLite)"},
    {"ofildbf", "dBase-Database (*.dbf)", "dBase-Datenbank (*.dbf)"},
    {"poplsparam", "SQLite parameters", "SQLite-Parameter"},
    {"popmsparam", "MySQL parameters", "MySQL-Parameter"},
    {"errsqldll",
     "The necessary DLL 'libmysql.dll' was not found! \r\n\r\nTherefore MySQL was deactivated. "
     "Please install the DLL (v5.x, 32Bit) \r\nand then restart Kovrin.\r\nAlso make sure that you "
     "have a running MySQL-Server.",
     "Die notwendige DLL 'libmysql.dll' wurde nicht gefunden!\r\n\r\nMySQL wurde daher "
     "deaktiviert. Bitte installiere die DLL (v5.x, 32Bit)\r\nund starte dann Kovrin "
     "neu.\r\nStelle ausserdem sicher, dass ein MySQL-Server läuft."},
    {"errsqlconn",
     "No connection with MySQL-Server!\r\n\r\nPlease check and correct the server parameters.",
     "Fehler bei Verbindung mit MySQL-Server!\r\n\r\nBitte die Server-Parameter prüfen und "
     "korrigieren."},
    {"errsqldb",
     "No connection with MySQL-Database!\r\n\r\nPlease check and correct the database parameters.",
     "Fehler bei Verbindung mit MySQL-Datenbank!\r\n\r\nBitte die Datenbank-Parameter prüfen und "
     "korrigieren."},
    {"errsqllistdb",
     "No/Empty table list available in MySQL-Database!\r\n\r\nPlease check and correct the "
     "database parameters.",
     "Keine/Leere Tabellen-Liste in MySQL-Datenbank verfügbar!\r\n\r\nBitte die "
     "Datenbank-Parameter prüfen und korrigieren."},
    {"errsqltable",
     "Table for Log4OM inside MySQL-Database not found!\r\n\r\nPlease check and correct the "
     "database parameters.",
     "Tabelle für Log4OM in MySQL-Datenbank nicht gefunden!\r\n\r\nBitte die Datenbank-Parameter "
     "prüfen und korrigieren."},
    {"errsqlqry",
     "Query-Error in MySQL-Database!\r\n\r\nPlease check and correct the database parameters.",
     "Abfrage-Fehler in MySQL-Datenbank!\r\n\r\nBitte die Datenbank-Parameter prüfen und "
     "korrigieren."},
    {"errsqlfields",
     "Count/Names of fields inside table not correct!\r\n\r\nPlease check and correct the database "
     "parameters.",
     "Anzahl/Namen der Felder in Tabelle fehlerhaft!\r\n\r\nBitte die Datenbank-Parameter prüfen "
     "und korrigieren."},
    {"errsqlrecs",
     "Table inside database is empty!\r\n\r\nPlease check and correct the database parameters.",
     "Tabelle in Datenbank enthält keine Daten!\r\n\r\nBitte die Datenbank-Parameter prüfen und "
     "korrigieren."},
    {"statchkinfo", " Checking databases ... - Please stand by.",
     "Prüfe Datenbanken ... - Bitte warten."},
    {"getmsqlserver", "Name/IP-Address of the MySQL-Server:", "Name/IP-Adresse des MySQL-Servers:"},
    {"getmsqlport", "Port of MySQL-Server:", "Port des MySQL-Servers:"},
    {"getmsqldb",
     "Database for Log4OM on MySQL-Server:", "Datenbank von Log4OM auf dem MySQL-Server:"},
    {"getmsqluser", "Username on MySQL-Server:", "Username auf MySQL-Server:"},
    {"getmsqlpass", "Password on MySQL-Server:", "Passwort auf MySQL-Server:"},
    {"getmsqlopcall",
     "Operator for Log4OM-Database (Multi-OP):", "Operator für Log4OM-Datenbank (Multi-OP):"},
    {"gfcapprog", "Progress...", "Fortschritt..."},
    {"condbedit", "Edit record\tReturn", "Satz bearbeiten\tEnter"},
    {"condbmark", "(Un)Mark record\tSpace", "Satz (de)markieren\tLeer"},
    {"condbins", "Insert record\tIns", "Satz einfügen\tEinfg"},
    {"condbadd", "Append record\tAlt+A", "Satz anfügen\tAlt+A"},
    {"condbdel", "Delete record\tDel", "Satz löschen\tEntf"},
    {"condbmarkdel", "Delete mark. records", "Mark. Sätze löschen"},
    {"condbexcel", "Export to Excel\tF4", "Export zu Excel\tF4"},
    {"condboffice", "Export to OpenOffice\tF5", "Export zu OpenOffice\tF5"},
    {"condbhelp", "Help\t\tF1", "Hilfe\t\tF1"},
    {"condbexit", "Exit\t\tEsc", "Beenden\t\tEsc"},
    {"nohelpfile",
     "Sorry, the helpfile couldn't created/opened.\r\n\r\nPlease use the online help on the "
     "download site and inform the\r\nauthor about this mistake, Thanks.",
     "Sorry, die Hilfedatei konnte nicht generiert/geöffnet werden.\r\n\r\nBitte nutze die "
     "Online-Hilfe auf der Download-Seite und informiere den\r\nAutor über den Fehler, Danke."},
    {"waitexfinish", "Please wait until export to Excel finished...",
     "Bitte warten bis der Export nach Excel beendet ist..."},
    {"waitopfinish", "Please wait until export to OpenOffice finished...",
     "Bitte warten bis der Export nach OpenOffice beendet ist..."},
    // The table browser's own boxes; the library's reason follows them.
    {"bfnotopen", "The table cannot be opened.", "Die Tabelle kann nicht geöffnet werden."},
    {"bfreadonly", "%1 may only be read; the browser needs to write it.",
     "%1 darf nur gelesen werden; der Browser muss sie schreiben können."},
    {"bfmarkfail", "The mark could not be written to the table.",
     "Die Markierung konnte nicht in die Tabelle geschrieben werden."},
    {"bftablefail", "The table could not be changed; it holds its records as before.",
     "Die Tabelle konnte nicht geändert werden; sie enthält ihre Sätze wie zuvor."},
    {"bfrecfail", "The record could not be written to the table.",
     "Der Satz konnte nicht in die Tabelle geschrieben werden."},
    // %1 the table's path.
    {"bfgone",
     "%1 is no longer the table that was opened: it was removed, renamed or replaced.\r\n"
     "Nothing was written.",
     "%1 ist nicht mehr die geöffnete Tabelle: sie wurde entfernt, umbenannt oder "
     "ersetzt.\r\nEs wurde nichts geschrieben."},
    // %1 the table's path.
    {"bfchanged", "%1 was changed by another program since it was read.\r\nNothing was written.",
     "%1 wurde seit dem Lesen von einem anderen Programm geändert.\r\n"
     "Es wurde nichts geschrieben."},
    {"bfcancel", "Cancel", "Abbrechen"},
    // %1 the number as typed.
    {"errsqlport", "Port %1 is out of range: a port is a number from 1 to 65535",
     "Port %1 liegt außerhalb des Bereichs: ein Port ist eine Zahl von 1 bis 65535"},
    // The reason of a failed write-back; %1 the QSO's callsign.
    {"errsqlnoid", "The QSO with %1 has no qsoid: its route was not written back.",
     "Das QSO mit %1 hat keine qsoid: seine Route wurde nicht zurückgeschrieben."},
};

}  // namespace

// Returns a view over the whole static table, so it stays valid for the life of the program and
// lists the rows in the order LANGINIT registers them. Callers must expect null text pointers. The
// statruninfo row holds nullptr in both columns, and its text exists only as built by statRunInfo.
std::span<const InterfaceText> interfaceTexts() {
  // The array converts to a span whose extent covers every row, so adding a row to kTexts needs no
  // change here.
  return kTexts;
}

// Builds the status text shown after a successful check. It depends on run-time values, so it
// cannot live in kTexts. useMySql picks the database label, the version is printed in parentheses,
// and german picks the help hint. For example, german=false, useMySql=true, sqlVersion=5 gives
// "OK, MySQL-DB (v5) - Right click: Menu, F1: Help". With german=true, useMySql=false,
// sqlVersion=3 it gives "OK, SQLite-DB (v3) - Rechtsklick: Menü, F1: Hilfe".
QString statRunInfo(bool german, bool useMySql, int sqlVersion) {
  // The umlaut is written as a Unicode escape, so the result does not depend on the source file's
  // encoding. The version is printed exactly as passed; zero or a negative number is not checked.
  return QStringLiteral("OK, ") +
         (useMySql ? QStringLiteral("MySQL-DB (v") : QStringLiteral("SQLite-DB (v")) +
         QString::number(sqlVersion) + QStringLiteral(")") +
         (german ? QStringLiteral(" - Rechtsklick: Men\u00fc, F1: Hilfe")
                 : QStringLiteral(" - Right click: Menu, F1: Help"));
}

// Maps a keyboard layout value to a language id. Only 1031 yields 2; every other value, including
// 0 or a negative one, yields 1. applyStartLanguage pairs id 2 with "DE" and id 1 with "EN", so
// any layout other than 1031 starts the program in English.
int startLanguageId(int keyboardLayout) {
  return keyboardLayout == 1031 ? 2 : 1;
}

// Switches the Lang object to the id chosen from the keyboard layout, sets the global date order
// to match, and returns the language code. With layout 1031 the id is 2, dates become
// day-month-year and "DE" is returned. With any other layout, e.g. 0, the id is 1, dates become
// month-day-year and "EN" is returned.
QString applyStartLanguage(int keyboardLayout) {
  const int id = startLanguageId(keyboardLayout);
  // When reached from LANGINIT, this switch happens only after both languages and all their texts
  // have been registered.
  lang().SetLangById(id);
  // The date order follows the id rather than the returned code, so the two always change
  // together. Any id other than 2 gets month-day-year.
  setDateFormat(id == 2 ? DateFormat::DMY : DateFormat::MDY);
  // The code returned is one of the two codes that LANGINIT passes to AddLang.
  return id == 2 ? QStringLiteral("DE") : QStringLiteral("EN");
}

// Fills the Lang object with both languages and every text in kTexts, then applies the start
// language and returns its code. start supplies the keyboard layout for that choice, plus the
// database kind and version that go into the statruninfo text. That text is built here, once per
// call, so it shows the values start held at this call.
QString LANGINIT(const LangStart& start) {
  // All registration goes through this one reference, so the same object receives the languages,
  // the texts and the final switch.
  Lang& l = lang();
  // Both languages are added before any text. Every AddLangVar call below names its language by
  // one of these two codes.
  l.AddLang(QStringLiteral("EN"), QStringLiteral("English"));
  l.AddLang(QStringLiteral("DE"), QStringLiteral("Deutsch"));
  // The outer loop runs twice, English first, so all English texts are registered before any
  // German one. Within each pass the rows keep kTexts order, which is the order the note at the
  // table asks for.
  for (const bool german : {false, true}) {
    // The code comes from the same flag that picks the column, so a text can never be filed under
    // the other language.
    const QString code = german ? QStringLiteral("DE") : QStringLiteral("EN");
    for (const InterfaceText& t : kTexts) {
      // Picks the column for this pass. The pointer is null only in the statruninfo row.
      const char* text = german ? t.de : t.en;
      // Keys and texts are stored in the source as UTF-8 and decoded with fromUtf8, which keeps
      // the German umlauts and ß intact. A null text is replaced by the status string for this
      // pass, built from start.useMySql and start.sqlVersion. For example, an English pass with
      // useMySql=false and sqlVersion=3 registers "OK, SQLite-DB (v3) - Right click: Menu, F1:
      // Help" under statruninfo.
      l.AddLangVar(
          code, QString::fromUtf8(t.key),
          text ? QString::fromUtf8(text) : statRunInfo(german, start.useMySql, start.sqlVersion));
    }
  }
  // The start language is chosen only after every text is in place, and its code is passed back to
  // the caller.
  return applyStartLanguage(start.keyboardLayout);
}

}  // namespace kovrin
