// Device protocol and live data: validation, command texts, the live store and its formatting.
export * from "./messages";
export { parseDeviceMessage, expandSupportedMask, pageMask } from "./parse";
export * from "./commands";
export { formatNumber, formatHex, clampFraction } from "./format";
export { ConsoleRing, CONSOLE_LINES } from "./console-ring";
export * from "./live-store";
