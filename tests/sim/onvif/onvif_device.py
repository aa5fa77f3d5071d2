"""The ONVIF device service's answers that the camera simulators share: the
SOAP envelope and fault, GetSystemDateAndTime and GetDeviceInformation; and
what their HTTP servers say of a handler's error."""

import sys
import traceback

NS = {
    "s": "http://www.w3.org/2003/05/soap-envelope",
    "tt": "http://www.onvif.org/ver10/schema",
    "tds": "http://www.onvif.org/ver10/device/wsdl",
    "trt": "http://www.onvif.org/ver10/media/wsdl",
    "tptz": "http://www.onvif.org/ver20/ptz/wsdl",
    "tev": "http://www.onvif.org/ver10/events/wsdl",
    "wsnt": "http://docs.oasis-open.org/wsn/b-2",
    "wsa": "http://www.w3.org/2005/08/addressing",
    "ter": "http://www.onvif.org/ver10/error",
}


def esc(text):
    return str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def envelope(body):
    names = " ".join(f'xmlns:{k}="{v}"' for k, v in NS.items())
    return f'<?xml version="1.0" encoding="UTF-8"?><s:Envelope {names}><s:Body>{body}</s:Body></s:Envelope>'.encode()


def fault(subcode, reason):
    return envelope('<s:Fault><s:Code><s:Value>s:Sender</s:Value><s:Subcode>'
                    f'<s:Value>{subcode}</s:Value></s:Subcode></s:Code>'
                    f'<s:Reason><s:Text xml:lang="en">{reason}</s:Text></s:Reason></s:Fault>')


def system_date_and_time(year, month, day, hour, minute, second):
    return (f'<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>NTP</tt:DateTimeType>'
            f'<tt:DaylightSavings>false</tt:DaylightSavings><tt:UTCDateTime>'
            f'<tt:Time><tt:Hour>{hour}</tt:Hour><tt:Minute>{minute}</tt:Minute><tt:Second>{second}</tt:Second></tt:Time>'
            f'<tt:Date><tt:Year>{year}</tt:Year><tt:Month>{month}</tt:Month><tt:Day>{day}</tt:Day></tt:Date>'
            f'</tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>')


def device_information(manufacturer, model, firmware, serial, hardware):
    return (f'<tds:GetDeviceInformationResponse><tds:Manufacturer>{esc(manufacturer)}</tds:Manufacturer>'
            f'<tds:Model>{esc(model)}</tds:Model><tds:FirmwareVersion>{esc(firmware)}</tds:FirmwareVersion>'
            f'<tds:SerialNumber>{esc(serial)}</tds:SerialNumber><tds:HardwareId>{esc(hardware)}</tds:HardwareId>'
            '</tds:GetDeviceInformationResponse>')


def report_handler_error():
    """From a server's handle_error: a client's reset of a connection it has
    read enough of is no fault; anything else goes out in one write, so it
    never cuts a line of the output that the test reads through the same
    pipe."""
    exc = sys.exc_info()[1]
    if isinstance(exc, (ConnectionResetError, BrokenPipeError)):
        return
    sys.stderr.write("handler error:\n" + traceback.format_exc())
    sys.stderr.flush()
