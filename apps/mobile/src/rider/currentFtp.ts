// The current-FTP port: the rider store installs the provider; the ride and preflight read it.

export interface CurrentFtp {
  readonly ftpWatts: number;
  readonly recordId: string;
}

let provider: (() => CurrentFtp | null) | null = null;
const listeners = new Set<() => void>();

export function setCurrentFtpProvider(next: () => CurrentFtp | null): void {
  provider = next;
}

export function getCurrentFtp(): CurrentFtp | null {
  return provider === null ? null : provider();
}

export function subscribeCurrentFtp(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function notifyCurrentFtpChanged(): void {
  for (const listener of [...listeners]) listener();
}
