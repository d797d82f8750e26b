<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: MIT -->
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Program picture</source>
        <translation>Bild des Programms</translation>
    </message>
    <message>
        <source>A computer screen: the picture of this program</source>
        <translation>Ein Computerbildschirm: das Bild dieses Programms</translation>
    </message>
    <message>
        <source>Lumivex AP/Bridge Config Utility</source>
        <translation>Lumivex AP/Bridge Konfigurationsprogramm</translation>
    </message>
    <message>
        <source> Version:1.0</source>
        <translation> Version:1.0</translation>
    </message>
    <message>
        <source>Copyright (C) 2026 Lumivex</source>
        <translation>Copyright (C) 2026 Lumivex</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>DeviceListModel</name>
    <message>
        <source>Not answering since %1</source>
        <translation>Antwortet nicht mehr seit %1</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Reachability</source>
        <translation>Erreichbarkeit</translation>
    </message>
    <message>
        <source>Last Answer</source>
        <translation>Letzte Antwort</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Answering</source>
        <translation>Antwortet</translation>
    </message>
</context>
<context>
    <name>DeviceNotifier</name>
    <message>
        <source>Device found</source>
        <translation>Gerät gefunden</translation>
    </message>
    <message>
        <source>Device lost</source>
        <translation>Gerät verschwunden</translation>
    </message>
    <message>
        <source>Devices found and lost</source>
        <translation>Geräte gefunden und verschwunden</translation>
    </message>
    <message>
        <source>Found: %1</source>
        <translation>Gefunden: %1</translation>
    </message>
    <message>
        <source>Lost: %1</source>
        <translation>Verschwunden: %1</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message numerus="yes">
        <source>%1 and %Ln more</source>
        <translation>
            <numerusform>%1 und %Ln weiteres</numerusform>
            <numerusform>%1 und %Ln weitere</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln devices found</source>
        <translation>
            <numerusform>%Ln Gerät gefunden</numerusform>
            <numerusform>%Ln Geräte gefunden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln devices lost</source>
        <translation>
            <numerusform>%Ln Gerät verschwunden</numerusform>
            <numerusform>%Ln Geräte verschwunden</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DevicePropertiesDialog</name>
    <message>
        <source>Properties of %1</source>
        <translation>Eigenschaften von %1</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Adresse:</translation>
    </message>
    <message>
        <source>Link:</source>
        <translation>Link:</translation>
    </message>
    <message>
        <source>Interface:</source>
        <translation>Schnittstelle:</translation>
    </message>
    <message>
        <source>Sender:</source>
        <translation>Absender:</translation>
    </message>
    <message>
        <source>Reachability:</source>
        <translation>Erreichbarkeit:</translation>
    </message>
    <message>
        <source>Answered:</source>
        <translation>Geantwortet:</translation>
    </message>
    <message>
        <source>%1 ms after the request</source>
        <translation>%1 ms nach der Anfrage</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Fields:</source>
        <translation>Felder:</translation>
    </message>
</context>
<context>
    <name>DeviceText</name>
    <message>
        <source>Its page may not open: %1 is not in the network of %2 (%3); this computer needs an address in the device&apos;s network, or a route to it.</source>
        <translation>Seine Seite öffnet sich womöglich nicht: %1 liegt nicht im Netz von %2 (%3); dieser Computer braucht eine Adresse im Netz des Geräts oder eine Route dorthin.</translation>
    </message>
    <message>
        <source>Its page may not open: %1 is not in the networks of %2 (%3); this computer needs an address in the device&apos;s network, or a route to it.</source>
        <translation>Seine Seite öffnet sich womöglich nicht: %1 liegt in keinem der Netze von %2 (%3); dieser Computer braucht eine Adresse im Netz des Geräts oder eine Route dorthin.</translation>
    </message>
    <message>
        <source>On this network</source>
        <translation>In diesem Netz</translation>
    </message>
    <message>
        <source>On another network</source>
        <translation>In einem anderen Netz</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1 (not the device&apos;s own address)</source>
        <translation>%1 (nicht die eigene Adresse des Geräts)</translation>
    </message>
    <message>
        <source>Interface: %1</source>
        <translation>Schnittstelle: %1</translation>
    </message>
    <message>
        <source>Sender: %1</source>
        <translation>Absender: %1</translation>
    </message>
    <message>
        <source>Reachability: %1</source>
        <translation>Erreichbarkeit: %1</translation>
    </message>
    <message>
        <source>this address cannot be a device&apos;s own</source>
        <translation>diese Adresse kann nicht die eines Geräts sein</translation>
    </message>
</context>
<context>
    <name>ErrorReport</name>
    <message>
        <source>LUMIVEX AP/BRIDGE </source>
        <translation>LUMIVEX AP/BRIDGE </translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Programmfehler</translation>
    </message>
    <message>
        <source>Cannot allocate socket.</source>
        <translation>Es ist kein Socket zu bekommen.</translation>
    </message>
    <message>
        <source>Socket Error # %1
%2</source>
        <translation>Socket-Fehler Nr. %1
%2</translation>
    </message>
    <message>
        <source>Exception SocketError:
%1</source>
        <translation>Ausnahme SocketError:
%1</translation>
    </message>
    <message>
        <source>Exception Error:
%1</source>
        <translation>Ausnahme Error:
%1</translation>
    </message>
    <message>
        <source>The search request could not be sent: no network interface has an IPv4 broadcast address. Connect this computer to the devices&apos; network.</source>
        <translation>Die Suchanfrage konnte nicht gesendet werden: Keine Netzwerkschnittstelle hat eine IPv4-Broadcast-Adresse. Verbinden Sie diesen Computer mit dem Netzwerk der Geräte.</translation>
    </message>
    <message>
        <source>The search request could not be sent: the interface %1 does not exist.</source>
        <translation>Die Suchanfrage konnte nicht gesendet werden: Die Schnittstelle %1 existiert nicht.</translation>
    </message>
    <message>
        <source>The search request could not be sent: the interface %1 is down.</source>
        <translation>Die Suchanfrage konnte nicht gesendet werden: Die Schnittstelle %1 ist deaktiviert.</translation>
    </message>
    <message>
        <source>The search request could not be sent: the interface %1 has no IPv4 address.</source>
        <translation>Die Suchanfrage konnte nicht gesendet werden: Die Schnittstelle %1 hat keine IPv4-Adresse.</translation>
    </message>
    <message>
        <source>or</source>
        <comment>joins the last two places a search request went to</comment>
        <translation>oder</translation>
    </message>
</context>
<context>
    <name>ExportList</name>
    <message>
        <source>The list was not exported: the name of %1 ends in neither .csv nor .json. Choose a name ending in .csv for CSV or in .json for JSON.</source>
        <translation>Die Liste wurde nicht exportiert: Der Name von %1 endet weder auf .csv noch auf .json. Wählen Sie einen Namen mit der Endung .csv für CSV oder .json für JSON.</translation>
    </message>
    <message>
        <source>The list could not be written to %1:
%2</source>
        <translation>Die Liste konnte nicht in %1 geschrieben werden:
%2</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>LUMIVEX AP/Bridge Configure</source>
        <translation>LUMIVEX AP/Bridge konfigurieren</translation>
    </message>
    <message>
        <source>&amp;Browse</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>&amp;Properties...</source>
        <translation>&amp;Eigenschaften...</translation>
    </message>
    <message>
        <source>&amp;Copy Address</source>
        <translation>Adresse &amp;kopieren</translation>
    </message>
    <message>
        <source>Copy &amp;Link</source>
        <translation>&amp;Link kopieren</translation>
    </message>
    <message>
        <source>Expor&amp;t List...</source>
        <translation>Liste e&amp;xportieren...</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Lar&amp;ge Image</source>
        <translation>&amp;Große Bilder</translation>
    </message>
    <message>
        <source>S&amp;mall Image</source>
        <translation>K&amp;leine Bilder</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>The access points and bridges that the last search found</source>
        <translation>Die Access Points und Bridges, die die letzte Suche gefunden hat</translation>
    </message>
    <message>
        <source>Searching for devices</source>
        <translation>Suche nach Geräten</translation>
    </message>
    <message>
        <source>Press F5 to search,Double click to config</source>
        <translation>F5 sucht, Doppelklick konfiguriert</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Please Double Click the items listed!</source>
        <translation>Bitte doppelklicken Sie auf ein aufgeführtes Gerät!</translation>
    </message>
    <message>
        <source>Export List</source>
        <translation>Liste exportieren</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;JSON files (*.json)</source>
        <translation>CSV-Dateien (*.csv);;JSON-Dateien (*.json)</translation>
    </message>
    <message>
        <source>No device answered.</source>
        <translation>Kein Gerät hat geantwortet.</translation>
    </message>
    <message>
        <source>No device answered on %1.</source>
        <translation>Kein Gerät hat auf %1 geantwortet.</translation>
    </message>
    <message>
        <source>More than %1 devices answered; only the first %1 are listed.</source>
        <translation>Mehr als %1 Geräte haben geantwortet; nur die ersten %1 sind aufgeführt.</translation>
    </message>
    <message>
        <source>The system dropped %1 replies that came faster than they were read; the list may be incomplete.</source>
        <translation>Das System hat %1 Antworten verworfen, die schneller kamen, als sie gelesen wurden; die Liste ist vielleicht unvollständig.</translation>
    </message>
    <message>
        <source>&amp;Keep Searching</source>
        <translation>&amp;Fortlaufend suchen</translation>
    </message>
    <message>
        <source>&amp;Notify Me</source>
        <translation>&amp;Benachrichtigen</translation>
    </message>
    <message>
        <source>Keep Searching</source>
        <translation>Fortlaufend suchen</translation>
    </message>
    <message numerus="yes">
        <source>%n listed</source>
        <translation>
            <numerusform>%n gelistet</numerusform>
            <numerusform>%n gelistet</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n lost</source>
        <translation>
            <numerusform>%n verschwunden</numerusform>
            <numerusform>%n verschwunden</numerusform>
        </translation>
    </message>
    <message>
        <source>searching...</source>
        <translation>sucht...</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>Last search: %1</source>
        <translation>Letzte Suche: %1</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>&amp;Find...</source>
        <translation>Su&amp;chen...</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Shows only the devices whose name, address or interface matches</source>
        <translation>Zeigt nur die Geräte, deren Name, Adresse oder Schnittstelle passt</translation>
    </message>
    <message>
        <source>Name, address or interface</source>
        <translation>Name, Adresse oder Schnittstelle</translation>
    </message>
    <message>
        <source>Devices shown</source>
        <translation>Gezeigte Geräte</translation>
    </message>
    <message>
        <source>No device matches &quot;%1&quot;.</source>
        <translation>Kein Gerät passt zu „%1“.</translation>
    </message>
    <message>
        <source>Exported %1 of %2 devices: Find hides the others.</source>
        <translation>%1 von %2 Geräten exportiert: Suchen blendet die übrigen aus.</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
</context>
</TS>
