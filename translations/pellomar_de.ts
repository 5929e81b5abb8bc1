<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AccountCheck</name>
    <message>
        <source>It seems that you&apos;ve not been registered at<byte value="xd"/>Corvalen yet or you have lost your cookie.<byte value="xd"/><byte value="xd"/>Would you like to register now?</source>
        <translation>Anscheinend sind Sie bei Corvalen noch nicht<byte value="xd"/>registriert, oder Ihr Cookie ist verloren gegangen.<byte value="xd"/><byte value="xd"/>Möchten Sie sich jetzt registrieren?</translation>
    </message>
    <message>
        <source>Close window and continue</source>
        <translation>Fenster schließen und fortfahren</translation>
    </message>
    <message>
        <source>Close window and exit the program</source>
        <translation>Fenster schließen und das Programm beenden</translation>
    </message>
</context>
<context>
    <name>ComposerLifecycle</name>
    <message>
        <source>Error loading &quot;%1&quot;</source>
        <translation>Fehler beim Laden von „%1“</translation>
    </message>
</context>
<context>
    <name>ComposerPosting</name>
    <message>
        <source>No copy of the sent message kept!</source>
        <translation>Keine Kopie der gesendeten Nachricht behalten!</translation>
    </message>
    <message>
        <source>Previewing message...</source>
        <translation>Vorschau der Nachricht...</translation>
    </message>
    <message>
        <source>Formatting message...</source>
        <translation>Nachricht wird formatiert...</translation>
    </message>
    <message>
        <source>Generating result...</source>
        <translation>Ergebnis wird erstellt...</translation>
    </message>
    <message>
        <source>Send a message</source>
        <translation>Nachricht senden</translation>
    </message>
    <message>
        <source>Return to editing</source>
        <translation>Zurück zur Bearbeitung</translation>
    </message>
    <message>
        <source>Message preview error: </source>
        <translation>Fehler bei der Vorschau: </translation>
    </message>
    <message>
        <source>Sending a message...</source>
        <translation>Nachricht wird gesendet...</translation>
    </message>
    <message>
        <source>Formatting request...</source>
        <translation>Anfrage wird formatiert...</translation>
    </message>
    <message>
        <source>Generating output...</source>
        <translation>Ausgabe wird erstellt...</translation>
    </message>
    <message>
        <source>Close window and send rest if available</source>
        <translation>Fenster schließen und den Rest senden, falls vorhanden</translation>
    </message>
    <message>
        <source>Close window and stop sending</source>
        <translation>Fenster schließen und das Senden abbrechen</translation>
    </message>
    <message>
        <source>Error sending message: </source>
        <translation>Fehler beim Senden der Nachricht: </translation>
    </message>
    <message>
        <source>Not posted: the message is kept</source>
        <translation>Nicht gesendet: die Nachricht bleibt erhalten</translation>
    </message>
    <message>
        <source>The service sent an empty answer: the message is kept</source>
        <translation>Der Dienst schickte eine leere Antwort: die Nachricht bleibt erhalten</translation>
    </message>
    <message>
        <source>Preview: %1</source>
        <translation>Vorschau: %1</translation>
    </message>
    <message>
        <source>Answer %1 of %2: %3</source>
        <translation>Antwort %1 von %2: %3</translation>
    </message>
    <message>
        <source>The message waits in the outbox</source>
        <translation>Die Nachricht wartet im Postausgang</translation>
    </message>
    <message>
        <source>Corvalen cannot be reached: the message waits in the outbox</source>
        <translation>Corvalen ist nicht erreichbar: Die Nachricht wartet im Postausgang</translation>
    </message>
    <message>
        <source>Not a message file: %1</source>
        <translation>Keine Nachrichtendatei: %1</translation>
    </message>
    <message>
        <source>Error loading message: </source>
        <translation>Fehler beim Laden der Nachricht: </translation>
    </message>
    <message>
        <source>Send as replacement puts the corrected article in place of the sent one</source>
        <translation>Als Ersatz senden stellt den berichtigten Artikel an die Stelle des gesendeten</translation>
    </message>
</context>
<context>
    <name>ComposerWindow</name>
    <message>
        <source>The message body is still open in the external editor.<byte value="xd"/><byte value="xd"/>Close the window anyway? What the editor holds is not read back.</source>
        <translation>Der Nachrichtentext ist noch im externen Editor geöffnet.<byte value="xd"/><byte value="xd"/>Das Fenster trotzdem schließen? Was der Editor enthält, wird nicht zurückgelesen.</translation>
    </message>
</context>
<context>
    <name>CurlLibrary</name>
    <message>
        <source>The network library %1 could not be loaded: %2</source>
        <translation>Die Netzwerkbibliothek %1 konnte nicht geladen werden: %2</translation>
    </message>
    <message>
        <source>its initialisation failed</source>
        <translation>ihre Initialisierung ist fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>DialogSeam</name>
    <message>
        <source>
Path does not exist.
Check the path and try again.</source>
        <translation>
Der Pfad existiert nicht.
Prüfen Sie den Pfad und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
</context>
<context>
    <name>Entry</name>
    <message>
        <source>, with a detailed description of what you were doing when this error occured. Include a .log file from %1.</source>
        <translation>, mit einer genauen Beschreibung dessen, was Sie taten, als dieser Fehler auftrat. Legen Sie eine .log-Datei aus %1 bei.</translation>
    </message>
    <message>
        <source>the program directory (%1)</source>
        <translation>dem Programmverzeichnis (%1)</translation>
    </message>
    <message>
        <source>Fatal error occured during the startup:<byte value="xd"/><byte value="xd"/>&gt;&gt; %1 &lt;&lt;<byte value="xd"/><byte value="xd"/>Please report this message to %2%3<byte value="xd"/><byte value="xd"/>Program exits...</source>
        <translation>Schwerer Fehler beim Start:<byte value="xd"/><byte value="xd"/>&gt;&gt; %1 &lt;&lt;<byte value="xd"/><byte value="xd"/>Bitte melden Sie diese Meldung an %2%3<byte value="xd"/><byte value="xd"/>Das Programm wird beendet...</translation>
    </message>
    <message>
        <source>Fatal error occured during the execution:<byte value="xd"/><byte value="xd"/>&gt;&gt; %1 &lt;&lt;<byte value="xd"/><byte value="xd"/>Please report this message to %2%3<byte value="xd"/><byte value="xd"/>&gt;&gt; It is strongly recommended to terminate the application! &lt;&lt;<byte value="xd"/><byte value="xd"/>But all unsaved data will be lost.<byte value="xd"/>Terminate the application now?</source>
        <translation>Schwerer Fehler während der Ausführung:<byte value="xd"/><byte value="xd"/>&gt;&gt; %1 &lt;&lt;<byte value="xd"/><byte value="xd"/>Bitte melden Sie diese Meldung an %2%3<byte value="xd"/><byte value="xd"/>&gt;&gt; Es wird dringend empfohlen, das Programm zu beenden! &lt;&lt;<byte value="xd"/><byte value="xd"/>Alle ungespeicherten Daten gehen dabei jedoch verloren.<byte value="xd"/>Das Programm jetzt beenden?</translation>
    </message>
</context>
<context>
    <name>ExternalEditor</name>
    <message>
        <source>The message could not be written to a file for the editor</source>
        <translation>Die Nachricht konnte nicht in eine Datei für den Editor geschrieben werden</translation>
    </message>
    <message>
        <source>The editor %1 could not be started; the message body is as it was</source>
        <translation>Der Editor %1 konnte nicht gestartet werden; der Nachrichtentext ist unverändert</translation>
    </message>
    <message>
        <source>The editor&apos;s file could not be read back; the message body is as it was</source>
        <translation>Die Datei des Editors konnte nicht zurückgelesen werden; der Nachrichtentext ist unverändert</translation>
    </message>
    <message>
        <source>The editor ended with an error; the message body is as it was</source>
        <translation>Der Editor endete mit einem Fehler; der Nachrichtentext ist unverändert</translation>
    </message>
    <message>
        <source>No text editor was found; set VISUAL or EDITOR to the command of one</source>
        <translation>Kein Texteditor gefunden; setzen Sie VISUAL oder EDITOR auf den Befehl eines Editors</translation>
    </message>
</context>
<context>
    <name>FileStrings</name>
    <message>
        <source>Stream write error</source>
        <translation>Fehler beim Schreiben</translation>
    </message>
    <message>
        <source>Cannot open file %1</source>
        <translation>Die Datei %1 kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Cannot create file %1</source>
        <translation>Die Datei %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Cannot write file %1: %2</source>
        <translation>Die Datei %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>. The previous file is unchanged</source>
        <translation>. Die bisherige Datei ist unverändert</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a regular file</source>
        <translation>„%1“ ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is larger than %2 MB</source>
        <translation>„%1“ ist größer als %2 MB</translation>
    </message>
</context>
<context>
    <name>FollowupFlow</name>
    <message>
        <source>The article %1 could not be fetched:<byte value="xd"/>%2</source>
        <translation>Der Artikel %1 konnte nicht abgerufen werden:<byte value="xd"/>%2</translation>
    </message>
    <message>
        <source>The article %1 is not known to the posting service.</source>
        <translation>Der Artikel %1 ist dem Posting-Dienst nicht bekannt.</translation>
    </message>
    <message>
        <source>The article %1 could not be fetched: the posting service answered with HTTP status %2 (not registered).</source>
        <translation>Der Artikel %1 konnte nicht abgerufen werden: der Posting-Dienst antwortete mit HTTP-Status %2 (nicht registriert).</translation>
    </message>
    <message>
        <source>The article %1 could not be fetched: the posting service answered with HTTP status %2.</source>
        <translation>Der Artikel %1 konnte nicht abgerufen werden: der Posting-Dienst antwortete mit HTTP-Status %2.</translation>
    </message>
    <message>
        <source>The author of this article asks for answers by mail, not in the newsgroups (Followup-To: poster).<byte value="xd"/><byte value="xd"/>Answer by mail instead?</source>
        <translation>Der Autor dieses Artikels bittet um Antworten per Mail, nicht in den Newsgroups (Followup-To: poster).<byte value="xd"/><byte value="xd"/>Stattdessen per Mail antworten?</translation>
    </message>
</context>
<context>
    <name>InfoLinks</name>
    <message>
        <source>Tavimere Software on the Web...</source>
        <translation>Tavimere Software im Web...</translation>
    </message>
    <message>
        <source>Opens Tavimere Web-site...</source>
        <translation>Öffnet die Website von Tavimere...</translation>
    </message>
    <message>
        <source>Failed to launch a default browser</source>
        <translation>Der Standard-Browser konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>E-mail to support...</source>
        <translation>E-Mail an den Support...</translation>
    </message>
    <message>
        <source>Opens mailer...</source>
        <translation>Öffnet das E-Mail-Programm...</translation>
    </message>
    <message>
        <source>Failed to launch a default mailer</source>
        <translation>Das Standard-E-Mail-Programm konnte nicht gestartet werden</translation>
    </message>
</context>
<context>
    <name>LayoutShortcuts</name>
    <message>
        <source>No locale found</source>
        <translation>Kein Gebietsschema gefunden</translation>
    </message>
</context>
<context>
    <name>LinkLabel</name>
    <message>
        <source>Can&apos;t open web-site. May be you have no default browser installed</source>
        <translation>Die Website kann nicht geöffnet werden. Vielleicht ist kein Standard-Browser installiert</translation>
    </message>
</context>
<context>
    <name>MessageFile</name>
    <message>
        <source>&apos;$%1&apos; is not a valid integer value</source>
        <translation>&apos;$%1&apos; ist keine gültige ganze Zahl</translation>
    </message>
    <message>
        <source>Invalid message file header</source>
        <translation>Ungültiger Kopf der Nachrichtendatei</translation>
    </message>
    <message>
        <source>Invalid message file</source>
        <translation>Ungültige Nachrichtendatei</translation>
    </message>
</context>
<context>
    <name>MessageFiles</name>
    <message>
        <source>Error saving message: </source>
        <translation>Fehler beim Speichern der Nachricht: </translation>
    </message>
    <message>
        <source>Error loading message: </source>
        <translation>Fehler beim Laden der Nachricht: </translation>
    </message>
    <message>
        <source>Message has been modified. Save?</source>
        <translation>Die Nachricht wurde geändert. Speichern?</translation>
    </message>
    <message>
        <source>Message with headers (*.PMR)|*.PMR|Plain message text (*.TXT)|*.TXT</source>
        <translation>Nachricht mit Kopfzeilen (*.PMR)|*.PMR|Reiner Nachrichtentext (*.TXT)|*.TXT</translation>
    </message>
</context>
<context>
    <name>NetworkErrors</name>
    <message>
        <source>No more handles could be generated at this time</source>
        <translation>Zurzeit können keine weiteren Handles erzeugt werden</translation>
    </message>
    <message>
        <source>The request has timed out</source>
        <translation>Die Zeit für die Anfrage ist abgelaufen</translation>
    </message>
    <message>
        <source>An extended error was returned from the server</source>
        <translation>Der Server hat einen erweiterten Fehler gemeldet</translation>
    </message>
    <message>
        <source>An internal error has occurred</source>
        <translation>Ein interner Fehler ist aufgetreten</translation>
    </message>
    <message>
        <source>The URL is invalid</source>
        <translation>Die URL ist ungültig</translation>
    </message>
    <message>
        <source>The URL scheme could not be recognized, or is not supported</source>
        <translation>Das URL-Schema wurde nicht erkannt oder wird nicht unterstützt</translation>
    </message>
    <message>
        <source>The server name could not be resolved</source>
        <translation>Der Servername konnte nicht aufgelöst werden</translation>
    </message>
    <message>
        <source>The requested protocol could not be located</source>
        <translation>Das angeforderte Protokoll wurde nicht gefunden</translation>
    </message>
    <message>
        <source>A request to InternetQueryOption or InternetSetOption specified an invalid option value</source>
        <translation>Eine Anfrage an InternetQueryOption oder InternetSetOption enthielt einen ungültigen Optionswert</translation>
    </message>
    <message>
        <source>The length of an option supplied to InternetQueryOption or InternetSetOption is incorrect for the type of option specified</source>
        <translation>Die Länge einer an InternetQueryOption oder InternetSetOption übergebenen Option passt nicht zum angegebenen Optionstyp</translation>
    </message>
    <message>
        <source>The request option can not be set, only queried</source>
        <translation>Die Anfrageoption kann nicht gesetzt, nur abgefragt werden</translation>
    </message>
    <message>
        <source>The Win32 Internet support is being shutdown or unloaded</source>
        <translation>Die Win32-Internetunterstützung wird beendet oder entladen</translation>
    </message>
    <message>
        <source>The request to connect and login to an FTP server could not be completed because the supplied user name is incorrect</source>
        <translation>Die Verbindung und Anmeldung bei einem FTP-Server war nicht möglich, weil der angegebene Benutzername falsch ist</translation>
    </message>
    <message>
        <source>The request to connect and login to an FTP server could not be completed because the supplied password is incorrect</source>
        <translation>Die Verbindung und Anmeldung bei einem FTP-Server war nicht möglich, weil das angegebene Passwort falsch ist</translation>
    </message>
    <message>
        <source>The request to connect to and login to an FTP server failed</source>
        <translation>Die Verbindung und Anmeldung bei einem FTP-Server ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>The requested operation is invalid</source>
        <translation>Der angeforderte Vorgang ist ungültig</translation>
    </message>
    <message>
        <source>The operation was canceled, usually because the handle on which the request was operating was closed before the operation completed</source>
        <translation>Der Vorgang wurde abgebrochen, meist weil das Handle der Anfrage geschlossen wurde, bevor der Vorgang abgeschlossen war</translation>
    </message>
    <message>
        <source>The type of handle supplied is incorrect for this operation</source>
        <translation>Der Typ des übergebenen Handles ist für diesen Vorgang falsch</translation>
    </message>
    <message>
        <source>The requested operation can not be carried out because the handle supplied is not in the correct state</source>
        <translation>Der angeforderte Vorgang kann nicht ausgeführt werden, weil das übergebene Handle nicht im richtigen Zustand ist</translation>
    </message>
    <message>
        <source>The request can not be made via a proxy</source>
        <translation>Die Anfrage kann nicht über einen Proxy gestellt werden</translation>
    </message>
    <message>
        <source>A required registry value could not be located</source>
        <translation>Ein benötigter Registrierungswert wurde nicht gefunden</translation>
    </message>
    <message>
        <source>A required registry value was located but is an incorrect type or has an invalid value</source>
        <translation>Ein benötigter Registrierungswert wurde gefunden, hat aber einen falschen Typ oder einen ungültigen Wert</translation>
    </message>
    <message>
        <source>Direct network access cannot be made at this time</source>
        <translation>Ein direkter Netzwerkzugriff ist zurzeit nicht möglich</translation>
    </message>
    <message>
        <source>An asynchronous request could not be made because a zero context value was supplied</source>
        <translation>Eine asynchrone Anfrage war nicht möglich, weil ein Kontextwert von null übergeben wurde</translation>
    </message>
    <message>
        <source>An asynchronous request could not be made because a callback function has not been set</source>
        <translation>Eine asynchrone Anfrage war nicht möglich, weil keine Rückruffunktion gesetzt wurde</translation>
    </message>
    <message>
        <source>The required operation could not be completed because one or more requests are pending</source>
        <translation>Der Vorgang konnte nicht abgeschlossen werden, weil noch eine oder mehrere Anfragen ausstehen</translation>
    </message>
    <message>
        <source>The format of the request is invalid</source>
        <translation>Das Format der Anfrage ist ungültig</translation>
    </message>
    <message>
        <source>The requested item could not be located</source>
        <translation>Das angeforderte Element wurde nicht gefunden</translation>
    </message>
    <message>
        <source>The attempt to connect to the server failed</source>
        <translation>Der Verbindungsversuch zum Server ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>The connection with the server has been terminated</source>
        <translation>Die Verbindung zum Server wurde beendet</translation>
    </message>
    <message>
        <source>The connection with the server has been reset</source>
        <translation>Die Verbindung zum Server wurde zurückgesetzt</translation>
    </message>
    <message>
        <source>ERROR_INTERNET_FORCE_RETRY</source>
        <translation>ERROR_INTERNET_FORCE_RETRY</translation>
    </message>
    <message>
        <source>The request failed because the handle already exists</source>
        <translation>Die Anfrage ist fehlgeschlagen, weil das Handle bereits existiert</translation>
    </message>
    <message>
        <source>ERROR_INTERNET_MIXED_SECURITY</source>
        <translation>ERROR_INTERNET_MIXED_SECURITY</translation>
    </message>
    <message>
        <source>The requested operation can not be made on the FTP session handle because an operation is already in progres</source>
        <translation>Der angeforderte Vorgang ist auf dem Handle der FTP-Sitzung nicht möglich, weil bereits ein Vorgang läuft</translation>
    </message>
    <message>
        <source>The FTP operation was not completed because the session was aborted</source>
        <translation>Der FTP-Vorgang wurde nicht abgeschlossen, weil die Sitzung abgebrochen wurde</translation>
    </message>
    <message>
        <source>An error was detected whilst parsing data returned from the gopher server</source>
        <translation>Beim Auswerten der Daten des Gopher-Servers wurde ein Fehler festgestellt</translation>
    </message>
    <message>
        <source>The request must be made for a file locator</source>
        <translation>Die Anfrage muss für einen Datei-Locator gestellt werden</translation>
    </message>
    <message>
        <source>An error was detected while receiving data from the gopher server</source>
        <translation>Beim Empfangen der Daten des Gopher-Servers wurde ein Fehler festgestellt</translation>
    </message>
    <message>
        <source>The end of the data has been reached</source>
        <translation>Das Ende der Daten wurde erreicht</translation>
    </message>
    <message>
        <source>The supplied locator is not valid</source>
        <translation>Der übergebene Locator ist ungültig</translation>
    </message>
    <message>
        <source>The type of the locator is not correct for this operation</source>
        <translation>Der Typ des Locators ist für diesen Vorgang nicht richtig</translation>
    </message>
    <message>
        <source>The requested operation can only be made against a Gopher+ server, or with a locator that specifies a Gopher+ operation</source>
        <translation>Der angeforderte Vorgang ist nur mit einem Gopher+-Server möglich oder mit einem Locator, der einen Gopher+-Vorgang angibt</translation>
    </message>
    <message>
        <source>The requested attribute could not be located</source>
        <translation>Das angeforderte Attribut wurde nicht gefunden</translation>
    </message>
    <message>
        <source>The locator type is unknown</source>
        <translation>Der Typ des Locators ist unbekannt</translation>
    </message>
    <message>
        <source>The requested header could not be located</source>
        <translation>Die angeforderte Kopfzeile wurde nicht gefunden</translation>
    </message>
    <message>
        <source>The server did not return any headers</source>
        <translation>Der Server hat keine Kopfzeilen gesendet</translation>
    </message>
    <message>
        <source>The server response could not be parsed</source>
        <translation>Die Antwort des Servers konnte nicht ausgewertet werden</translation>
    </message>
    <message>
        <source>The supplied header is invalid</source>
        <translation>Die übergebene Kopfzeile ist ungültig</translation>
    </message>
    <message>
        <source>The request made to HttpQueryInfo is invalid</source>
        <translation>Die Anfrage an HttpQueryInfo ist ungültig</translation>
    </message>
    <message>
        <source>The header could not be added because it already exists</source>
        <translation>Die Kopfzeile konnte nicht hinzugefügt werden, weil sie bereits existiert</translation>
    </message>
    <message>
        <source>The server&apos;s security certificate has expired or is not yet valid</source>
        <translation>Das Sicherheitszertifikat des Servers ist abgelaufen oder noch nicht gültig</translation>
    </message>
    <message>
        <source>The server&apos;s security certificate is for another name than the server&apos;s</source>
        <translation>Das Sicherheitszertifikat des Servers gilt für einen anderen Namen als den des Servers</translation>
    </message>
    <message>
        <source>The server redirected the request from a secure connection to one that is not; it was not followed</source>
        <translation>Der Server leitete die Anfrage von einer sicheren Verbindung auf eine unsichere um; der Umleitung wurde nicht gefolgt</translation>
    </message>
    <message>
        <source>The server&apos;s security certificate was issued by a certificate authority that is not trusted</source>
        <translation>Das Sicherheitszertifikat des Servers wurde von einer nicht vertrauenswürdigen Zertifizierungsstelle ausgestellt</translation>
    </message>
    <message>
        <source>The server redirected the request to an address that is neither http nor https; it was not followed</source>
        <translation>Der Server leitete die Anfrage auf eine Adresse um, die weder http noch https ist; der Umleitung wurde nicht gefolgt</translation>
    </message>
    <message>
        <source>The server redirected the request too many times, probably in a loop</source>
        <translation>Der Server leitete die Anfrage zu oft um, vermutlich in einer Schleife</translation>
    </message>
    <message>
        <source>A secure connection to the server could not be established</source>
        <translation>Eine sichere Verbindung zum Server konnte nicht hergestellt werden</translation>
    </message>
    <message>
        <source>The server redirected the form to another site; it was not sent there</source>
        <translation>Der Server leitete das Formular auf eine andere Website um; es wurde nicht dorthin gesendet</translation>
    </message>
    <message>
        <source>The server&apos;s security certificate is invalid</source>
        <translation>Das Sicherheitszertifikat des Servers ist ungültig</translation>
    </message>
    <message>
        <source>A system call failed</source>
        <translation>Ein Systemaufruf ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>System Error.  Code: %1.
%2</source>
        <translation>Systemfehler.  Code: %1.
%2</translation>
    </message>
    <message>
        <source>The proxy server %1 could not be reached</source>
        <translation>Der Proxy-Server %1 war nicht erreichbar</translation>
    </message>
</context>
<context>
    <name>Outbox</name>
    <message>
        <source>Cannot put the message in the outbox %1: %2</source>
        <translation>Die Nachricht kann nicht in den Postausgang %1 gelegt werden: %2</translation>
    </message>
</context>
<context>
    <name>OutboxFlow</name>
    <message>
        <source>A waiting message was not sent: %1</source>
        <translation>Eine wartende Nachricht wurde nicht gesendet: %1</translation>
    </message>
    <message>
        <source>Close window</source>
        <translation>Fenster schließen</translation>
    </message>
</context>
<context>
    <name>PostChecks</name>
    <message>
        <source>&quot;%1&quot; is given twice, also as &quot;%2&quot;.</source>
        <translation>„%1“ ist doppelt angegeben, auch als „%2“.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a valid newsgroup name (letters, digits, &quot;+&quot;, &quot;-&quot; and &quot;_&quot;, parts joined by dots).</source>
        <translation>„%1“ ist kein gültiger Newsgroup-Name (Buchstaben, Ziffern, „+“, „-“ und „_“, Teile durch Punkte verbunden).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has upper-case letters; newsgroup names are written in lower case.</source>
        <translation>„%1“ enthält Großbuchstaben; Newsgroup-Namen werden klein geschrieben.</translation>
    </message>
    <message>
        <source>This message will be posted as %1 separate articles (multi-posting).</source>
        <translation>Diese Nachricht wird als %1 einzelne Artikel gesendet (Multi-Posting).</translation>
    </message>
    <message>
        <source>1 line of the body is longer than 79 characters (line %1).</source>
        <translation>1 Zeile des Textes ist länger als 79 Zeichen (Zeile %1).</translation>
    </message>
    <message>
        <source>%1 lines of the body are longer than 79 characters (the first is line %2).</source>
        <translation>%1 Zeilen des Textes sind länger als 79 Zeichen (die erste ist Zeile %2).</translation>
    </message>
    <message>
        <source>The signature&apos;s first line is &quot;--&quot; without the space: the delimiter line is &quot;-- &quot;, two dashes and a space.</source>
        <translation>Die erste Zeile der Signatur ist „--“ ohne Leerzeichen: die Trennzeile ist „-- “, zwei Striche und ein Leerzeichen.</translation>
    </message>
    <message>
        <source>The signature does not begin with the delimiter line &quot;-- &quot; (two dashes and a space); add it as the signature&apos;s first line.</source>
        <translation>Die Signatur beginnt nicht mit der Trennzeile „-- “ (zwei Striche und ein Leerzeichen); fügen Sie sie als erste Zeile der Signatur ein.</translation>
    </message>
    <message>
        <source>The signature has %1 lines; four at most are customary.</source>
        <translation>Die Signatur hat %1 Zeilen; üblich sind höchstens vier.</translation>
    </message>
    <message>
        <source>More lines are quoted than new (%1 quoted, %2 new).</source>
        <translation>Mehr Zeilen sind zitiert als neu (%1 zitiert, %2 neu).</translation>
    </message>
    <message>
        <source>The From field holds no valid e-mail address.</source>
        <translation>Das Feld „Von“ enthält keine gültige E-Mail-Adresse.</translation>
    </message>
    <message>
        <source>The subject is still the placeholder text.</source>
        <translation>Der Betreff ist noch der Platzhaltertext.</translation>
    </message>
    <message>
        <source>The body is still the placeholder text.</source>
        <translation>Der Text ist noch der Platzhaltertext.</translation>
    </message>
    <message>
        <source>The body is empty.</source>
        <translation>Der Text ist leer.</translation>
    </message>
    <message>
        <source>The subject has a spelling mistake: %1.</source>
        <translation>Der Betreff hat einen Rechtschreibfehler: %1.</translation>
    </message>
    <message>
        <source>The subject has spelling mistakes: %1.</source>
        <translation>Der Betreff hat Rechtschreibfehler: %1.</translation>
    </message>
    <message>
        <source>Before this message goes out:</source>
        <translation>Bevor diese Nachricht hinausgeht:</translation>
    </message>
    <message>
        <source>Send anyway?</source>
        <translation>Trotzdem senden?</translation>
    </message>
</context>
<context>
    <name>PostRequest</name>
    <message>
        <source>Group name should not be empty!</source>
        <translation>Der Gruppenname darf nicht leer sein!</translation>
    </message>
    <message>
        <source>Other headers, line %1 (&quot;%2&quot;): %3</source>
        <translation>Weitere Kopfzeilen, Zeile %1 („%2“): %3</translation>
    </message>
    <message>
        <source>not in the form &quot;Name: value&quot;</source>
        <translation>nicht in der Form „Name: Wert“</translation>
    </message>
    <message>
        <source>the header has no name</source>
        <translation>die Kopfzeile hat keinen Namen</translation>
    </message>
    <message>
        <source>a header must stay on one line</source>
        <translation>eine Kopfzeile muss auf einer Zeile bleiben</translation>
    </message>
    <message>
        <source>the header name may hold only letters, digits and punctuation</source>
        <translation>der Name der Kopfzeile darf nur Buchstaben, Ziffern und Satzzeichen enthalten</translation>
    </message>
    <message>
        <source>the header has no value</source>
        <translation>die Kopfzeile hat keinen Wert</translation>
    </message>
    <message>
        <source>the value holds a control character</source>
        <translation>der Wert enthält ein Steuerzeichen</translation>
    </message>
    <message>
        <source>Message body is too big</source>
        <translation>Der Nachrichtentext ist zu groß</translation>
    </message>
</context>
<context>
    <name>PostRunner</name>
    <message>
        <source>Processing request...</source>
        <translation>Anfrage wird bearbeitet...</translation>
    </message>
</context>
<context>
    <name>ProgramArguments</name>
    <message>
        <source>Writes Usenet articles and posts them through a web posting service.</source>
        <translation>Schreibt Usenet-Artikel und sendet sie über einen Web-Posting-Dienst.</translation>
    </message>
    <message>
        <source>file</source>
        <translation>datei</translation>
    </message>
    <message>
        <source>[file]</source>
        <translation>[datei]</translation>
    </message>
    <message>
        <source>%1: only one message file can be given (see --help)</source>
        <translation>%1: es kann nur eine Nachrichtendatei angegeben werden (siehe --help)</translation>
    </message>
    <message>
        <source>Starts a followup to the article with this Message-ID.</source>
        <translation>Beginnt eine Antwort (Followup) auf den Artikel mit dieser Message-ID.</translation>
    </message>
    <message>
        <source>message-id</source>
        <translation>message-id</translation>
    </message>
    <message>
        <source>A message file (*.PMR) or a plain text file to open, or a news: link: news:&lt;message-id&gt; starts a followup, news:&lt;group&gt; a message to the group.</source>
        <translation>Eine Nachrichtendatei (*.PMR) oder eine reine Textdatei zum Öffnen, oder ein news:-Link: news:&lt;message-id&gt; beginnt eine Antwort, news:&lt;gruppe&gt; eine Nachricht an die Gruppe.</translation>
    </message>
    <message>
        <source>%1: --followup takes no message file (see --help)</source>
        <translation>%1: --followup nimmt keine Nachrichtendatei (siehe --help)</translation>
    </message>
    <message>
        <source>%1: the news: link or the Message-ID names no article or newsgroup (see --help)</source>
        <translation>%1: der news:-Link oder die Message-ID nennt keinen Artikel und keine Newsgroup (siehe --help)</translation>
    </message>
    <message>
        <source>Cancel the article of a sent copy (from the Sent folder), after one question.</source>
        <translation>Den Artikel einer gesendeten Kopie (aus dem Ordner Sent) nach einer Rückfrage zurückziehen.</translation>
    </message>
</context>
<context>
    <name>ProgramConfig</name>
    <message>
        <source>&quot;Use proxy&quot; needs a proxy server: enter its name and port, or choose another proxy mode</source>
        <translation>„Mit Proxy“ braucht einen Proxy-Server: geben Sie seinen Namen und Port ein oder wählen Sie eine andere Proxy-Art</translation>
    </message>
</context>
<context>
    <name>ScratchFiles</name>
    <message>
        <source>Can&apos;t create temporary directory</source>
        <translation>Der temporäre Ordner kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Can&apos;t get temporary directory</source>
        <translation>Der temporäre Ordner kann nicht ermittelt werden</translation>
    </message>
</context>
<context>
    <name>SentArticles</name>
    <message>
        <source>Not a message file: %1</source>
        <translation>Keine Nachrichtendatei: %1</translation>
    </message>
    <message>
        <source>this copy holds no Message-ID, so the article cannot be named.</source>
        <translation>diese Kopie enthält keine Message-ID, daher kann der Artikel nicht benannt werden.</translation>
    </message>
    <message>
        <source>Cancel the article &quot;%1&quot; in %2?<byte value="xd"/><byte value="xd"/>It is withdrawn from the news for every reader. (%3)</source>
        <translation>Den Artikel &quot;%1&quot; in %2 zurückziehen?<byte value="xd"/><byte value="xd"/>Er wird für alle Leser aus den News entfernt. (%3)</translation>
    </message>
    <message>
        <source>Close window</source>
        <translation>Fenster schließen</translation>
    </message>
    <message>
        <source>The article of %1 was cancelled.</source>
        <translation>Der Artikel vom %1 wurde zurückgezogen.</translation>
    </message>
</context>
<context>
    <name>SentMessages</name>
    <message>
        <source>Cannot create file %1: %2</source>
        <translation>Die Datei %1 kann nicht angelegt werden: %2</translation>
    </message>
</context>
<context>
    <name>SentWindow</name>
    <message>
        <source>The article was cancelled</source>
        <translation>Der Artikel wurde zurückgezogen</translation>
    </message>
</context>
<context>
    <name>ServiceConnection</name>
    <message>
        <source>The posting service&apos;s answer is larger than %1 MB and was not read; the article may have been posted</source>
        <translation>Die Antwort des Posting-Dienstes ist größer als %1 MB und wurde nicht gelesen; der Artikel wurde vielleicht gesendet</translation>
    </message>
    <message>
        <source>Initializing Internet services...</source>
        <translation>Internetdienste werden vorbereitet...</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Verbindung wird aufgebaut...</translation>
    </message>
    <message>
        <source>Initializing request...</source>
        <translation>Anfrage wird vorbereitet...</translation>
    </message>
    <message>
        <source>Sending request...</source>
        <translation>Anfrage wird gesendet...</translation>
    </message>
    <message>
        <source>No request opened for reading</source>
        <translation>Keine Anfrage zum Lesen geöffnet</translation>
    </message>
    <message>
        <source>; the article may have been posted</source>
        <translation>; der Artikel wurde vielleicht gesendet</translation>
    </message>
    <message>
        <source>The certificate authority file %1 could not be read: %2</source>
        <translation>Die Datei der Zertifizierungsstellen %1 konnte nicht gelesen werden: %2</translation>
    </message>
</context>
<context>
    <name>ServiceHost</name>
    <message>
        <source>The posting service&apos;s address must be https://host[:port], http://host[:port] or host[:port]</source>
        <translation>Die Adresse des Posting-Dienstes muss https://host[:port], http://host[:port] oder host[:port] sein</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>No application key specified</source>
        <translation>Kein Programmschlüssel angegeben</translation>
    </message>
</context>
<context>
    <name>TBodyCommands</name>
    <message>
        <source>Rewrap</source>
        <translation>Neu umbrechen</translation>
    </message>
    <message>
        <source>Edit in external editor</source>
        <translation>Im externen Editor bearbeiten</translation>
    </message>
    <message>
        <source>The message body is open in the external editor</source>
        <translation>Der Nachrichtentext ist im externen Editor geöffnet</translation>
    </message>
</context>
<context>
    <name>TComposerSpelling</name>
    <message>
        <source>No spelling dictionary is installed</source>
        <translation>Kein Rechtschreibwörterbuch installiert</translation>
    </message>
    <message>
        <source>The spelling dictionary could not be loaded</source>
        <translation>Das Rechtschreibwörterbuch konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>Loading the spelling dictionary...</source>
        <translation>Das Rechtschreibwörterbuch wird geladen...</translation>
    </message>
    <message>
        <source>(no suggestions)</source>
        <translation>(keine Vorschläge)</translation>
    </message>
    <message>
        <source>Add to dictionary</source>
        <translation>Zum Wörterbuch hinzufügen</translation>
    </message>
    <message>
        <source>Spelling language</source>
        <translation>Sprache der Rechtschreibprüfung</translation>
    </message>
</context>
<context>
    <name>TComposerWindow</name>
    <message>
        <source>Pellomar!</source>
        <translation>Pellomar!</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Type in a name of your organization</source>
        <translation>Geben Sie den Namen Ihrer Organisation ein</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>&amp;Von:</translation>
    </message>
    <message>
        <source>&amp;Groups:</source>
        <translation>&amp;Gruppen:</translation>
    </message>
    <message>
        <source>Sub&amp;ject:</source>
        <translation>&amp;Betreff:</translation>
    </message>
    <message>
        <source>&amp;Organization:</source>
        <translation>&amp;Organisation:</translation>
    </message>
    <message>
        <source>Additional</source>
        <translation>Weiteres</translation>
    </message>
    <message>
        <source>Type in an address to send carbon-copy of this message</source>
        <translation>Geben Sie eine Adresse ein, die eine Kopie dieser Nachricht erhält</translation>
    </message>
    <message>
        <source>Type in an address to send replies to this message</source>
        <translation>Geben Sie eine Adresse für Antworten auf diese Nachricht ein</translation>
    </message>
    <message>
        <source>Type in any other headers to appear in your message</source>
        <translation>Geben Sie weitere Kopfzeilen für Ihre Nachricht ein</translation>
    </message>
    <message>
        <source>&amp;CC:</source>
        <translation>&amp;CC:</translation>
    </message>
    <message>
        <source>&amp;Reply-To:</source>
        <translation>&amp;Antwort an:</translation>
    </message>
    <message>
        <source>&amp;Other:</source>
        <translation>&amp;Weitere:</translation>
    </message>
    <message>
        <source>Signature</source>
        <translation>Signatur</translation>
    </message>
    <message>
        <source>Type in a text to add to the message</source>
        <translation>Geben Sie einen Text ein, der an die Nachricht angefügt wird</translation>
    </message>
    <message>
        <source>S&amp;ignature:</source>
        <translation>S&amp;ignatur:</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Type in a text of your message</source>
        <translation>Geben Sie den Text Ihrer Nachricht ein</translation>
    </message>
    <message>
        <source>&amp;Message body</source>
        <translation>&amp;Nachrichtentext</translation>
    </message>
    <message>
        <source>&amp;Preview...</source>
        <translation>Vorscha&amp;u...</translation>
    </message>
    <message>
        <source>Preview complete message via Corvalen...</source>
        <translation>Vorschau der ganzen Nachricht über Corvalen...</translation>
    </message>
    <message>
        <source>&amp;Send!</source>
        <translation>&amp;Senden!</translation>
    </message>
    <message>
        <source>Send a message to Corvalen!</source>
        <translation>Nachricht an Corvalen senden!</translation>
    </message>
    <message>
        <source>Add signature</source>
        <translation>Signatur anfügen</translation>
    </message>
    <message>
        <source>Check to add your signature to this message</source>
        <translation>Ankreuzen, um Ihre Signatur an diese Nachricht anzufügen</translation>
    </message>
    <message>
        <source>S&amp;etup...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <source>Setup various program options...</source>
        <translation>Verschiedene Programmeinstellungen...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Been&amp;den</translation>
    </message>
    <message>
        <source>Exit the program</source>
        <translation>Das Programm beenden</translation>
    </message>
    <message>
        <source>S&amp;ave...</source>
        <translation>Speic&amp;hern...</translation>
    </message>
    <message>
        <source>Save a message...</source>
        <translation>Eine Nachricht speichern...</translation>
    </message>
    <message>
        <source>&amp;Load...</source>
        <translation>&amp;Laden...</translation>
    </message>
    <message>
        <source>Load a message...</source>
        <translation>Eine Nachricht laden...</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>Message size: %1 byte(s)</source>
        <translation>Nachrichtengröße: %1 Byte</translation>
    </message>
    <message>
        <source>Select or type in your E-mail</source>
        <translation>Wählen Sie Ihre E-Mail-Adresse oder geben Sie sie ein</translation>
    </message>
    <message>
        <source>Type in any number of desired newsgroups delimited with comma</source>
        <translation>Geben Sie beliebig viele Newsgroups ein, durch Kommas getrennt</translation>
    </message>
    <message>
        <source>Type in a subject of your message</source>
        <translation>Geben Sie einen Betreff für Ihre Nachricht ein</translation>
    </message>
    <message>
        <source>Replace with your text</source>
        <translation>Durch Ihren Text ersetzen</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Message headers</source>
        <translation>Kopfzeilen der Nachricht</translation>
    </message>
    <message>
        <source>Empty field; the text shown is its placeholder: %1</source>
        <translation>Leeres Feld; der angezeigte Text ist sein Platzhalter: %1</translation>
    </message>
    <message>
        <source>Outbox: %1</source>
        <translation>Postausgang: %1</translation>
    </message>
    <message>
        <source>Messages in the outbox, sent when Corvalen can be reached</source>
        <translation>Nachrichten im Postausgang, gesendet, sobald Corvalen erreichbar ist</translation>
    </message>
    <message>
        <source>Send la&amp;ter</source>
        <translation>S&amp;päter senden</translation>
    </message>
    <message>
        <source>Keep the message in the outbox and send it when Corvalen can be reached</source>
        <translation>Die Nachricht im Postausgang behalten und senden, sobald Corvalen erreichbar ist</translation>
    </message>
    <message>
        <source>Se&amp;nt...</source>
        <translation>Gesende&amp;t...</translation>
    </message>
    <message>
        <source>The sent articles: correct, replace or cancel one...</source>
        <translation>Die gesendeten Artikel: einen berichtigen, ersetzen oder zurückziehen...</translation>
    </message>
</context>
<context>
    <name>TLinkMenu</name>
    <message>
        <source>Open...</source>
        <translation>Öffnen...</translation>
    </message>
    <message>
        <source>Copy URL</source>
        <translation>URL kopieren</translation>
    </message>
</context>
<context>
    <name>TProgressDialog</name>
    <message>
        <source>Performing...</source>
        <translation>Wird ausgeführt...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
</context>
<context>
    <name>TRecoveryCopy</name>
    <message>
        <source>Pellomar did not close normally. Restore the message you were writing?</source>
        <translation>Pellomar wurde nicht normal beendet. Die Nachricht wiederherstellen, die Sie geschrieben haben?</translation>
    </message>
    <message>
        <source>Cannot write the recovery copy!</source>
        <translation>Die Sicherungskopie kann nicht geschrieben werden!</translation>
    </message>
    <message>
        <source>Unreadable recovery copy set aside</source>
        <translation>Unlesbare Sicherungskopie beiseitegelegt</translation>
    </message>
</context>
<context>
    <name>TResultViewer</name>
    <message>
        <source>Invalid address: %1</source>
        <translation>Ungültige Adresse: %1</translation>
    </message>
    <message>
        <source>Web view</source>
        <translation>Webansicht</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Press this button to accept</source>
        <translation>Diese Schaltfläche drücken, um anzunehmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Press this button to abandon</source>
        <translation>Diese Schaltfläche drücken, um abzubrechen</translation>
    </message>
    <message>
        <source>Please, use OK and Cancel buttons below!</source>
        <translation>Bitte benutzen Sie die Schaltflächen OK und Abbrechen!</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Answer page</source>
        <translation>Antwortseite</translation>
    </message>
    <message>
        <source>Close window and return to the answer</source>
        <translation>Fenster schließen und zur Antwort zurückkehren</translation>
    </message>
    <message>
        <source>Register with Corvalen</source>
        <translation>Bei Corvalen registrieren</translation>
    </message>
</context>
<context>
    <name>TSentWindow</name>
    <message>
        <source>Sent articles</source>
        <translation>Gesendete Artikel</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Open the sent message in the composer, to correct it</source>
        <translation>Die gesendete Nachricht im Editor öffnen, um sie zu berichtigen</translation>
    </message>
    <message>
        <source>&amp;Cancel article…</source>
        <translation>Artikel &amp;zurückziehen…</translation>
    </message>
    <message>
        <source>Withdraw the article from the news</source>
        <translation>Den Artikel aus den News zurückziehen</translation>
    </message>
    <message>
        <source>Send as &amp;replacement</source>
        <translation>Als &amp;Ersatz senden</translation>
    </message>
    <message>
        <source>Send the composer&apos;s message in place of this article</source>
        <translation>Die Nachricht des Editors an Stelle dieses Artikels senden</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>TSetupDialog</name>
    <message>
        <source>Setup</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source> &amp;Fonts </source>
        <translation> &amp;Schriften </translation>
    </message>
    <message>
        <source>Use these buttons to change appropriate fonts</source>
        <translation>Mit diesen Schaltflächen ändern Sie die jeweilige Schrift</translation>
    </message>
    <message>
        <source>&amp;Message...</source>
        <translation>&amp;Nachricht...</translation>
    </message>
    <message>
        <source>&amp;Titles...</source>
        <translation>&amp;Titel...</translation>
    </message>
    <message>
        <source>&amp;Other...</source>
        <translation>&amp;Andere...</translation>
    </message>
    <message>
        <source> &amp;Proxy </source>
        <translation> &amp;Proxy </translation>
    </message>
    <message>
        <source>Do not use proxy</source>
        <translation>Ohne Proxy</translation>
    </message>
    <message>
        <source>Use proxy</source>
        <translation>Mit Proxy</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Proxy-Einstellungen des Systems</translation>
    </message>
    <message>
        <source>Proxy server</source>
        <translation>Proxy-Server</translation>
    </message>
    <message>
        <source> Posting &amp;service </source>
        <translation> Posting-&amp;Dienst </translation>
    </message>
    <message>
        <source>https://host[:port], http://host[:port] or host[:port] (HTTPS unless on this machine)</source>
        <translation>https://host[:port], http://host[:port] oder host[:port] (HTTPS, außer auf diesem Rechner)</translation>
    </message>
    <message>
        <source>Posting service</source>
        <translation>Posting-Dienst</translation>
    </message>
</context>
<context>
    <name>WebResultLoader</name>
    <message>
        <source>The module %1 cannot be loaded:<byte value="xd"/>%2</source>
        <translation>Das Modul %1 kann nicht geladen werden:<byte value="xd"/>%2</translation>
    </message>
    <message>
        <source>The file %1 is not this version&apos;s viewer module.</source>
        <translation>Die Datei %1 ist nicht das Ansichtsmodul dieser Version.</translation>
    </message>
    <message>
        <source>The viewer module is not installed. It was looked for as:</source>
        <translation>Das Ansichtsmodul ist nicht installiert. Gesucht wurde:</translation>
    </message>
    <message>
        <source>The page cannot be shown: the web view is missing or broken.</source>
        <translation>Die Seite kann nicht angezeigt werden: die Webansicht fehlt oder ist defekt.</translation>
    </message>
</context>
<context>
    <name>WindowUtils</name>
    <message>
        <source>No screen to place the window on</source>
        <translation>Kein Bildschirm, auf dem das Fenster stehen kann</translation>
    </message>
</context>
</TS>
