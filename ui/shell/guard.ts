// Every call into a feature goes through here: a feature that throws has its failure shown on
// the notice line, and the others go on as if it had not been called.
import { failureText } from "../kit/failure";

export type ReportFailure = (text: string) => void;

export function guarded<T>(report: ReportFailure, call: () => T, fallback: T): T {
  try {
    return call();
  } catch (failure) {
    report(failureText(failure));
    return fallback;
  }
}
