// A folder for the local service's cached database that only this user can write: a cache in a
// folder anyone can write to could be a database someone else planted (with their rows in it).
import { lstatSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

// The folder, created 0700 if missing; null (no caching) unless it is a real directory owned by
// this user that no one else can enter.
export function privateCacheFolder(parent = tmpdir()) {
  const uid = process.getuid?.();
  if (uid === undefined) return null;
  const folder = join(parent, `zelkobd-cache-${uid}`);
  try {
    mkdirSync(folder, { mode: 0o700 });
  } catch (error) {
    if (error?.code !== "EEXIST") return null;
  }
  const found = lstatSync(folder, { throwIfNoEntry: false });
  if (!found?.isDirectory() || found.uid !== uid || (found.mode & 0o077) !== 0) return null;
  return folder;
}
