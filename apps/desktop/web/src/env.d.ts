declare const __API_ORIGIN__: string;
declare const __GATEWAY_ORIGIN__: string;
declare const __EDITOR_ORIGIN__: string;
