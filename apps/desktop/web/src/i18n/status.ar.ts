// Arabic texts of the status screen and the staff console (keys as in
// status.en.ts).
export const statusPageAr = {
  title: "حالة الخدمة",
  components: "المكوّنات",
  componentNames: { web: "تطبيق الويب", transfers: "النقل", sync: "المزامنة", links: "الروابط", email: "البريد الإلكتروني", search: "البحث", previews: "المعاينات" },
  states: { operational: "يعمل", degraded: "أداء منخفض", outage: "انقطاع", maintenance: "صيانة" },
  steps: {
    investigating: "قيد التحقيق", identified: "تم تحديد السبب", monitoring: "قيد المراقبة", resolved: "تم الحل",
    scheduled: "مجدولة", in_progress: "جارية", completed: "اكتملت",
  },
  incidents: "الحوادث", noIncidents: "لا توجد حوادث الآن.",
  maintenance: "الصيانة", noMaintenance: "لا صيانة مخطط لها.",
  history: "آخر ١٤ يومًا", quietDay: "لا حوادث.",
  console: {
    title: "فتح حادثة أو صيانة", kind: "النوع", incident: "حادثة", maintenance: "صيانة",
    impact: "الأثر", minor: "طفيف", major: "كبير", entryTitle: "العنوان", message: "الرسالة", english: "الإنجليزية", arabic: "العربية",
    startsAt: "تبدأ", endsAt: "تنتهي", open: "فتح", update: "نشر تحديث", step: "الحالة", post: "نشر", closes: "يغلقها",
    componentsRequired: "اختر مكوّنًا واحدًا على الأقل.", textRequired: "اكتب النص باللغتين.",
    textTooLong: "لا يتجاوز كل نص ٢٬٠٠٠ حرف.", windowIncomplete: "اكتب تاريخ البدء والانتهاء ووقتيهما كاملين.", windowInvalid: "يجب أن تنتهي الصيانة بعد بدئها.",
  },
};

export const platformConsoleAr = {
  plan: "الخطة", effectivePlan: "الخطة السارية", subscription: "الاشتراك", usage: "الاستخدام",
  usageOrganizations_zero: "لا مؤسسات", usageOrganizations_one: "مؤسسة واحدة", usageOrganizations_two: "مؤسستان", usageOrganizations_few: "{{count}} مؤسسات", usageOrganizations_many: "{{count}} مؤسسة", usageOrganizations_other: "{{count}} مؤسسة", usageMembers_zero: "لا أعضاء", usageMembers_one: "عضو واحد", usageMembers_two: "عضوان", usageMembers_few: "{{count}} أعضاء", usageMembers_many: "{{count}} عضوًا", usageMembers_other: "{{count}} عضو", usageDrives_zero: "لا مساحات", usageDrives_one: "مساحة واحدة", usageDrives_two: "مساحتان", usageDrives_few: "{{count}} مساحات", usageDrives_many: "{{count}} مساحة", usageDrives_other: "{{count}} مساحة", usageStored: "{{bytes}} مخزنة",
  serviceUsage: "استخدام الخدمة", state: "الحالة", active: "نشطة", suspendedBecause: "معلّقة: {{reason}}",
  grant: "منحة الخطة", noGrant: "لا منحة.", grantLine: "{{plan}} حتى {{until}} ({{reason}})", grantPlan: "الخطة الممنوحة",
  grantEnds: "نهاية المنحة", grantReason: "سبب المنحة", setGrant: "تعيين المنحة", endNow: "إنهاء الآن", endOverride: "إنهاء الآن {{key}}",
  overrides: "تجاوزات الميزات", overrideKey: "الميزة", overrideValue: "القيمة", overrideEnds: "نهاية التجاوز",
  setOverride: "تعيين التجاوز", until: "حتى {{until}}",
  suspension: "التعليق", suspendReason: "سبب التعليق", suspend: "تعليق المؤسسة", lift: "رفع التعليق",
  history: "السجل",
  actions: { grant: "عُيّنت منحة", grant_end: "انتهت المنحة", override: "عُيّن تجاوز", override_end: "انتهى التجاوز", suspend: "عُلّقت", unsuspend: "رُفع التعليق" },
  rollouts: "طرح الميزات", newRollout: "طرح جديد", rolloutKey: "مفتاح الميزة", rolloutName: "الاسم", rolloutPercent: "النسبة",
  createRollout: "إنشاء الطرح", percentLine: "{{percent}}٪", percentOf: "نسبة {{name}}", setPercent: "تعيين",
  pause: "إيقاف مؤقت", resume: "استئناف", archive: "أرشفة", include: "تضمين هذه المؤسسة", exclude: "إزالة هذه المؤسسة",
  rolloutStates: { active: "نشط", paused: "موقوف مؤقتًا", archived: "مؤرشف" },
  reports: "بلاغات الإساءة", openOnly: "المفتوحة فقط", noReports: "لا بلاغات.", reportAction: "الإجراء", reportNote: "ملاحظة", apply: "تطبيق",
  reportStates: { open: "مفتوح", actioned: "اتُّخذ إجراء", dismissed: "مرفوض" },
  reportActions: { dismiss: "رفض البلاغ", disable_link: "تعطيل الرابط", remove_content: "إزالة المحتوى", suspend_organization: "تعليق المؤسسة" },
  endRequired: "اختر وقت الانتهاء.", endIncomplete: "اكتب تاريخ الانتهاء ووقته كاملين.", endPast: "يجب أن يكون وقت الانتهاء في المستقبل.", keyInvalid: "استخدم من ١ إلى ٦٤ من a-z و0-9 و\"_\" و\".\".",
  valueRequired: "أدخل قيمة.", percentInvalid: "أدخل عددًا صحيحًا من ٠ إلى ١٠٠.", reasonRequired: "أدخل سببًا.",
};
