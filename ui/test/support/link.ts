// Brings a shell's link up or down the way its connect and its reader's end would.
import type { Link } from "../../shell/link";

export function setLinkUp(link: Link, up: boolean): void {
  if (up) link.opened(link.begin());
  else link.ended(link.generation);
}
