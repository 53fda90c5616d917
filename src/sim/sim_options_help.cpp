// The simulator's option list as its --help prints it, kept beside the parser it describes.
#include "sim/sim_options.hpp"

namespace zelk::sim {

// Returns a view of one string literal, which lives as long as the program, so a caller may keep
// it and nothing is allocated. The text is not built from SimOptions: a default changed there has
// to be changed here by hand. Units differ between the two, as the text speaks in seconds and the
// fields hold milliseconds: scan's 60 is scan_ms = 60000, elm-reply's 0.03 is elm_reply_ms = 30
// and elm-search's 0.2 is elm_search_ms = 200. The three ways to treat several PIDs share the
// single field elm_multi, so one run can show just one of them.
std::string_view sim_options_help() {
  // In a raw literal, line breaks and column spacing are printed as typed, a backslash would be no
  // escape, and a closing parenthesis directly followed by a double quote would end the text
  // early. The percent signs are plain text too, so this must not be handed to printf as a format.
  // The paced rate is the 115200 baud line at ten bits a byte, 11,520 bytes/s; flood's 1500
  // readings in 1.5 s would leave about 11 bytes for each, hence the advice to add full-speed.
  // With tcp, a replug serves the same port again, so there the path does not change.
  return R"(Options (comma-separated, or one per argument; a leading "--" is allowed):
  seed=N           random seed for noise, throttle blips and the device_uuid (default 1)
  drive            run a repeating 120 s drive cycle instead of idling parked
  full-speed       send as fast as the reader takes it (default: paced to 11,520 bytes/s)
  no-uuid          the hello carries no device_uuid
  name=TEXT        the hello's device name (default "Lomex OBD-II Interface")
  firmware=TEXT    the hello's firmware version (default "2.3.1")
  reading-text=TEXT the key, name and unit of every decoded reading
  extra-line=TEXT  one raw line (any bytes but a line feed) sent after every hello
  error-after=N    send one "error" message N seconds after each connection opens
  error-text=TEXT  the text of that error (default "CAN controller reset after bus-off")
  no-start-ack     START scans but no session "started"/"expired" is sent
  ignore-poll      POLL is ignored: the firmware keeps discovering and sending supported pages
  record-idle      RECORD only sets the recording flag: a paused interface stays paused
  can-errors       CAN error counters grow, bus state 2 (error passive), some replies are lost
  garbage          every 2 s a junk line: text, truncated JSON, wrong version, array,
                   an over-long line (> 4096 bytes), invalid UTF-8
  unplug=N         close the link N seconds after the port is first opened (end of stream)
  replug[=N]       after an unplug the port comes back (a new path) N seconds later (default 0),
                   and the unplug timer starts again at its first open
  scan=N           discovery window after START, in seconds (default 60)
  flood=N          N seconds after each connection opens, 1500 readings with distinct long
                   keys and names within 1.5 s (use with full-speed; the link cannot carry it)
  new-keys         2,000 readings a second besides the usual ones, each under a key never
                   sent before, for as long as the link runs (what the link cannot carry is
                   dropped; with full-speed all of it arrives)
  command-log=PATH append every command line the device receives to PATH
  tcp=N            serve on the loopback TCP port N (0: any free port) in place of a
                   pseudo-terminal, as a Wi-Fi adapter does; the address is printed as tcp://...
  elm327           an ELM327 v1.5 adapter (AT commands, Mode 01 and 09) in place of the
                   interface, paced to 38400 baud
  elm-reply=N      the car's reply time per OBD request, in seconds (default 0.03)
  elm-no-multi     a clone that answers only the first PID of a multi-PID request
  elm-multi-negative[=ECU]  a car whose ECUs (or only ECU, 7E8-7EF) refuse a request with
                   several PIDs with 7F 01 12, and answer each PID alone
  elm-multi-nodata a car that answers NO DATA to a request with several PIDs
  elm-bus-init=N   the first N searches for the car end with "BUS INIT: ...ERROR"
  elm-search=N     the first request's search for the car's bus, in seconds (default 0.2;
                   after elm-kline or elm-j1850 it replaces theirs)
  elm-sticky-echo  a clone that answers OK to ATE0 and keeps echoing
  elm-sticky-spaces  a clone that answers OK to ATS0 and keeps its spaces
  elm-glitches     every fifth request fails in turn: CAN ERROR, BUFFER FULL, a frame
                   marked <DATA ERROR
  elm-third-ecu    a third ECU (7EA, the body) answers vehicle speed, module voltage and
                   ambient air temperature beside the engine and the transmission
  elm-lacks=CMDS   a clone that answers ? to these AT commands (ATAT2+ATST: each command,
                   with any hex argument)
  elm-no-vehicle   every search ends with "UNABLE TO CONNECT" (ignition off)
  elm-drop-on-atz  ATZ drops the USB link (the port goes away; see replug)
  elm-baud=N       the adapter answers only at N baud (9600, 38400, 115200, 230400, 500000...)
  elm-protocol=N   the car's bus as ATDPN numbers it: 6 CAN 11/500 (default), 7 CAN 29/500,
                   8 CAN 11/250, 9 CAN 29/250, 1-5 J1850 and K-line
  elm-kline[=N]    a K-line car: 3 ISO 9141-2 (default), 4 ISO 14230 slow init, 5 fast init;
                   a search of seconds ending "BUS INIT: ...OK", replies in 50-150 ms, the
                   answers in the K-line forms (give elm-reply after it to change the time)
  elm-j1850[=N]    a J1850 car: 1 PWM, 2 VPW (default); its answers in those forms
  stored=CODES      the ECUs' stored codes (ELM327): P0301+P0420, another ECU's as 7E9:U0100
  pending=CODES     their pending codes, written the same way
  permanent=CODES   their permanent codes, which clearing keeps
  sticky=CODES      stored codes whose fault is still there: stored again right after a clear
  mil              the engine's check-engine lamp is on
  monitors=HEX     PID 01 bytes B, C and D: the monitors run and not complete (default 076500)
  freeze=CODE      the engine ECU holds a freeze frame stored by CODE
  vin=TEXT         the VIN the engine ECU reports (default WZE1LMK55RA123456)
  engine-off       ignition on, engine stopped: no engine speed, and the codes may be cleared
Seconds may be fractional (scan=2.5). In TEXT values write "," as %2C and "%" as %25; any
other byte may be percent-encoded too ("=" as %3D), so any text fits.
)";
}

}  // namespace zelk::sim
