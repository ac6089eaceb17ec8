<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>alertpanel::ContentView</name>
    <message>
        <source>www.zorv.example</source>
        <translation>www.zorv.example</translation>
    </message>
    <message>
        <source>Set Address</source>
        <translation>Adresse festlegen</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>ON</source>
        <translation>EIN</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>AUS</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <source>Attention</source>
        <translation>Achtung</translation>
    </message>
    <message>
        <source>Enter address</source>
        <translation>Adresse eingeben</translation>
    </message>
</context>
<context>
    <name>alertpanel::DetailView</name>
    <message>
        <source>Last output</source>
        <translation>Letzte Ausgabe</translation>
    </message>
</context>
<context>
    <name>compactpanel::ContentView</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>ON</source>
        <translation>EIN</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>AUS</translation>
    </message>
    <message>
        <source>Attention</source>
        <translation>Achtung</translation>
    </message>
</context>
<context>
    <name>controlpanel::ContentView</name>
    <message>
        <source>Install/Update</source>
        <translation>Installieren/Aktualisieren</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <source>Set Address</source>
        <translation>Adresse festlegen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>ZORV IP</source>
        <translation>ZORV-IP</translation>
    </message>
    <message>
        <source>ON</source>
        <translation>EIN</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>AUS</translation>
    </message>
    <message>
        <source>ZORV web site</source>
        <translation>ZORV-Website</translation>
    </message>
    <message>
        <source>Attention</source>
        <translation>Achtung</translation>
    </message>
    <message>
        <source>Enter address</source>
        <translation>Adresse eingeben</translation>
    </message>
</context>
<context>
    <name>controlpanel::DetailView</name>
    <message>
        <source>Last output</source>
        <translation>Letzte Ausgabe</translation>
    </message>
</context>
<context>
    <name>polkit</name>
    <message>
        <source>Switch the ZORV client on</source>
        <translation>Den ZORV-Client einschalten</translation>
    </message>
    <message>
        <source>Authentication is required to switch the ZORV client on</source>
        <translation>Zum Einschalten des ZORV-Clients ist eine Authentifizierung erforderlich</translation>
    </message>
    <message>
        <source>Switch the ZORV client off</source>
        <translation>Den ZORV-Client ausschalten</translation>
    </message>
    <message>
        <source>Authentication is required to switch the ZORV client off</source>
        <translation>Zum Ausschalten des ZORV-Clients ist eine Authentifizierung erforderlich</translation>
    </message>
    <message>
        <source>Reload the ZORV client</source>
        <translation>Den ZORV-Client neu laden</translation>
    </message>
    <message>
        <source>Authentication is required to reload the ZORV client</source>
        <translation>Zum Neuladen des ZORV-Clients ist eine Authentifizierung erforderlich</translation>
    </message>
    <message>
        <source>Install or update the ZORV client for arm64</source>
        <translation>Den ZORV-Client für arm64 installieren oder aktualisieren</translation>
    </message>
    <message>
        <source>Authentication is required to install or update the ZORV client for arm64</source>
        <translation>Zum Installieren oder Aktualisieren des ZORV-Clients für arm64 ist eine Authentifizierung erforderlich</translation>
    </message>
    <message>
        <source>Install or update the ZORV client for x86_64</source>
        <translation>Den ZORV-Client für x86_64 installieren oder aktualisieren</translation>
    </message>
    <message>
        <source>Authentication is required to install or update the ZORV client for x86_64</source>
        <translation>Zum Installieren oder Aktualisieren des ZORV-Clients für x86_64 ist eine Authentifizierung erforderlich</translation>
    </message>
    <message>
        <source>Set the ZORV client&apos;s address</source>
        <translation>Die Adresse des ZORV-Clients festlegen</translation>
    </message>
    <message>
        <source>Authentication is required to set the ZORV client&apos;s address</source>
        <translation>Zum Festlegen der Adresse des ZORV-Clients ist eine Authentifizierung erforderlich</translation>
    </message>
</context>
<context>
    <name>toolkit</name>
    <message>
        <source>Globe</source>
        <translation>Globus</translation>
    </message>
    <message>
        <source>The change was not made</source>
        <translation>Die Änderung wurde nicht vorgenommen</translation>
    </message>
    <message>
        <source>ZORV was not installed</source>
        <translation>ZORV wurde nicht installiert</translation>
    </message>
    <message>
        <source>No authentication agent is running. Log in to a desktop that starts one, or start your desktop&apos;s authentication agent, then try again.</source>
        <translation>Es läuft kein Authentifizierungsagent. Melden Sie sich an einer Arbeitsumgebung an, die einen startet, oder starten Sie den Authentifizierungsagenten Ihrer Arbeitsumgebung, und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>The authentication did not succeed: the password was not accepted, or the request was cancelled.</source>
        <translation>Die Authentifizierung ist nicht gelungen: Das Passwort wurde nicht angenommen, oder die Anfrage wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The system&apos;s authorization service (polkit) is not running, so no change can be authorised. Start it, for example with &quot;systemctl start polkit&quot;, or ask your administrator, then try again.</source>
        <translation>Der Autorisierungsdienst des Systems (polkit) läuft nicht, daher kann keine Änderung autorisiert werden. Starten Sie ihn, zum Beispiel mit „systemctl start polkit“, oder fragen Sie Ihren Administrator, und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>The address was not set</source>
        <translation>Die Adresse wurde nicht festgelegt</translation>
    </message>
    <message>
        <source>The address holds a NUL character, which no command argument can carry; nothing was run.</source>
        <translation>Die Adresse enthält ein NUL-Zeichen, das kein Befehlsargument tragen kann; es wurde nichts ausgeführt.</translation>
    </message>
    <message>
        <source>No distribution server is configured, so the ZORV client cannot be downloaded. An administrator names one in %1.</source>
        <translation>Es ist kein Verteilungsserver eingerichtet, daher kann der ZORV-Client nicht heruntergeladen werden. Ein Administrator trägt ihn in %1 ein.</translation>
    </message>
    <message>
        <source>ZORV was not reloaded</source>
        <translation>ZORV wurde nicht neu geladen</translation>
    </message>
    <message>
        <source>ZORV was not switched off</source>
        <translation>ZORV wurde nicht ausgeschaltet</translation>
    </message>
    <message>
        <source>ZORV was not switched on</source>
        <translation>ZORV wurde nicht eingeschaltet</translation>
    </message>
</context>
<context>
    <name>toolkit::Alert</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Meldung</translation>
    </message>
    <message>
        <source>Message from %1</source>
        <translation>Meldung von %1</translation>
    </message>
</context>
<context>
    <name>toolkit::BusySpinner</name>
    <message>
        <source>Working…</source>
        <translation>Wird ausgeführt…</translation>
    </message>
</context>
<context>
    <name>toolkit::VerbatimText</name>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
</context>
<context>
    <name>toolkit::Window</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Minimise</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>New Window</source>
        <translation>Neues Fenster</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Fenster schließen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
</context>
</TS>
