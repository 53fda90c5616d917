// Types for the local catalog service, for the TypeScript tests that start it.
export interface LocalCloud {
  readonly url: string;
  readonly anonKey: string;
  readonly requests: { method: string; path: string }[];
  setTokenLifetime(seconds: number): void;
  close(): Promise<void>;
}

export interface LocalCloudOptions {
  port?: number;
  users?: { email: string; password: string }[];
  jwtSecret?: string;
  anonKey?: string;
  tokenLifetimeSeconds?: number;
  nowMs?: () => number;
}

export const demoUsers: { email: string; password: string }[];
export function newPublishableKey(): string;
export function startLocalCloud(options?: LocalCloudOptions): Promise<LocalCloud>;
