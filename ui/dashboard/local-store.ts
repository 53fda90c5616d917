// The web view's local store behind the preference seam. Reaching it can itself throw (storage
// disabled), so every access goes through the property at call time.
import type { PreferenceStore } from "./preferences";

export const localStore: PreferenceStore = {
  getItem: (key) => window.localStorage.getItem(key),
  setItem: (key, value) => window.localStorage.setItem(key, value),
  removeItem: (key) => window.localStorage.removeItem(key),
};
