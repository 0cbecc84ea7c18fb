import { defaultInvoke, type Invoke } from "./invoke";

// The secure store over the vault's commands.
export function createSecureStore(invoke: Invoke = defaultInvoke) {
  return {
    getItemAsync: async (key: string): Promise<string | null> =>
      (await invoke("secret_read", { key })) as string | null,
    setItemAsync: async (key: string, value: string): Promise<void> => {
      await invoke("secret_write", { key, value });
    },
    deleteItemAsync: async (key: string): Promise<void> => {
      await invoke("secret_remove", { key });
    },
  };
}

export const { getItemAsync, setItemAsync, deleteItemAsync } = createSecureStore();
